"""benchmarks/compare.py: which time a row stands for, and when a row counts as slower."""
import importlib.util
import json
import pathlib

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "benchmarks" / "compare.py"


@pytest.fixture(scope="module")
def compare():
    spec = importlib.util.spec_from_file_location("benchmark_compare", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def row(name, cpu, real=None, unit="ms", aggregate=None):
    r = {"name": name if aggregate is None else name + "_" + aggregate, "run_name": name,
         "run_type": "iteration" if aggregate is None else "aggregate",
         "cpu_time": cpu, "real_time": cpu if real is None else real, "time_unit": unit}
    if aggregate is not None:
        r["aggregate_name"] = aggregate
    return r


def write(tmp_path, filename, rows):
    path = tmp_path / filename
    path.write_text(json.dumps({"context": {}, "benchmarks": rows}))
    return str(path)


def test_a_row_is_its_median_in_milliseconds(compare, tmp_path):
    # Repetitions 1, 2, 9 against a mean of 4: the median aggregate (2) wins,
    # and 2000 us is 2 ms.
    with_aggregates = write(tmp_path, "a.json", [
        row("K", 1.0), row("K", 2.0), row("K", 9.0),
        row("K", 4.0, aggregate="mean"), row("K", 2.0, aggregate="median"),
        row("W/real_time", 5.0, real=30.0, aggregate="median")])
    assert compare.load_times(with_aggregates, "auto") == {"K": 2.0, "W/real_time": 30.0}
    assert compare.load_times(with_aggregates, "cpu")["W/real_time"] == 5.0

    repetitions_only = write(tmp_path, "b.json", [
        row("K", 1000.0, unit="us"), row("K", 9000.0, unit="us"), row("K", 2000.0, unit="us")])
    assert compare.load_times(repetitions_only, "auto") == {"K": pytest.approx(2.0)}


@pytest.mark.parametrize("new_ms, threshold, code, marked", [
    (10.5, 0.1, 0, False),   # 5 % slower, within 10 %
    (11.5, 0.1, 1, True),    # 15 % slower
    (11.5, 0.2, 0, False),   # within a wider threshold
    (5.0, 0.1, 0, False),    # faster never fails
    (10.0, 0.0, 0, False),   # equal is not slower, even at threshold 0
])
def test_rows_slower_beyond_the_threshold_fail(compare, tmp_path, capsys, new_ms, threshold, code, marked):
    old = write(tmp_path, "old.json", [row("K", 10.0), row("Gone", 1.0)])
    new = write(tmp_path, "new.json", [row("K", new_ms), row("Added", 1.0)])
    assert compare.main([old, new, "--threshold", str(threshold)]) == code
    out = capsys.readouterr().out
    line = next(l for l in out.splitlines() if l.startswith("K "))
    assert ("%.2f" % (new_ms / 10.0)) in line
    assert ("SLOWER" in line) == marked
    assert "only in %s: Gone" % old in out and "only in %s: Added" % new in out


def test_nothing_in_common_is_an_error(compare, tmp_path):
    old = write(tmp_path, "old.json", [row("K", 1.0)])
    new = write(tmp_path, "new.json", [row("L", 1.0)])
    assert compare.main([old, new]) == 2
