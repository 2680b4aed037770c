"""Hostile input runs in a fresh interpreter with a time limit, so that a crash
or a hang fails the one case instead of the whole test session."""

import json
import subprocess
import sys
import textwrap


def run_child(code, timeout=120):
    """Runs code in a fresh interpreter; returns the JSON of its last printed line."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return json.loads(proc.stdout.splitlines()[-1])
