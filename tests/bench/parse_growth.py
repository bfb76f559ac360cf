"""parse_growth_10x: how much longer parsing a form set and evaluating its questions' conditions takes for ten
times the questions (5,000 against 500), from the two benchmarks of form_parse_bench. Work that grows with the
square of the questions gives about 100; the figure must stay at 12 or below."""

import json
import subprocess

from host import build


def figures(context):
    program = build.BUILD / "bench" / "bench-programs" / "form_parse_bench"
    result = subprocess.run([str(program), "--benchmark_format=json", "--benchmark_filter=parse_"],
                            capture_output=True, text=True, check=True)
    times = {entry["name"]: entry["real_time"] for entry in json.loads(result.stdout)["benchmarks"]}
    yield "parse_growth_10x", round(times["parse_5000_questions_us"] / times["parse_500_questions_us"], 2)
