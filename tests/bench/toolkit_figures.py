"""The toolkit's figures, from the benchmarks of toolkit_bench (a page of 15 setting rows over a full-screen
background, 1024 x 768):
  idle_blits, idle_allocations   block transfers and allocations of a loop pass with nothing changed
  focus_move_pixels_percent      the share of the screen shown again when the focus moves one row
  focus_move_vs_repaint          a focus move's time over a full repaint's
  composite_vs_frame_copy        a full-screen composite's time over one copy of the frame, in the same run
  list_growth_10x                building and laying out 1,000 rows over 100 (10 for a list that grows linearly)
Each benchmark runs five times and its fastest run counts: the machine is shared, and the fastest run is the one
least disturbed."""

import json
import subprocess

from host import build


def figures(context):
    program = build.BUILD / "bench" / "bench-programs" / "toolkit_bench"
    result = subprocess.run([str(program), "--benchmark_format=json", "--benchmark_repetitions=5"],
                            capture_output=True, text=True, check=True)
    entries, time = {}, {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        name = entry["run_name"]
        if name not in time or entry["real_time"] < time[name]:
            time[name] = entry["real_time"]
            entries[name] = entry
    yield "idle_blits", round(entries["toolkit_idle_pass"]["blits"], 3)
    yield "idle_allocations", round(entries["toolkit_idle_pass"]["allocations"], 3)
    yield "focus_move_pixels_percent", round(entries["toolkit_focus_move"]["pixels_percent"], 2)
    yield "focus_move_vs_repaint", round(time["toolkit_focus_move"] / time["toolkit_full_repaint"], 3)
    yield "composite_vs_frame_copy", round(time["toolkit_composite"] / time["toolkit_frame_copy"], 2)
    yield "list_growth_10x", round(time["toolkit_list_1000"] / time["toolkit_list_100"], 2)
