"""page_open_growth_10x: how much longer opening a form page of the graphical setup takes for ten times the
questions (1,000 against 100), from the two benchmarks of page_open_bench: from Enter on the reference to the next
pass, with the page built, laid out and painted. Work that grows with the square of the questions gives about 100;
the figure must stay at 12 or below."""

import json
import subprocess

from host import build


def figures(context):
    program = build.BUILD / "bench" / "bench-programs" / "page_open_bench"
    result = subprocess.run([str(program), "--benchmark_format=json", "--benchmark_repetitions=3"],
                            capture_output=True, text=True, check=True)
    fastest = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        name = entry["run_name"].split("/")[0]
        fastest[name] = min(fastest.get(name, entry["real_time"]), entry["real_time"])
    yield "page_open_100_questions_ms", round(fastest["page_open_100_questions_ms"], 2)
    yield "page_open_1000_questions_ms", round(fastest["page_open_1000_questions_ms"], 2)
    yield "page_open_growth_10x", round(fastest["page_open_1000_questions_ms"] /
                                        fastest["page_open_100_questions_ms"], 2)
