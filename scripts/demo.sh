#!/usr/bin/env bash
# Installs the package into the project's Python environment (.venv, see
# setup.sh) and runs the Python examples, then builds and runs the C++
# example in build/, the tree that test.sh builds the tests in.
# JOBS sets the number of parallel compile jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/build-tree.sh

# The package's own build tree is build-wheel/ (pyproject.toml); a later
# install recompiles only what changed. -v shows the compile's progress.
echo "demo: building the Python package in build-wheel/ with $JOBS jobs"
if ! CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" "$PY" -m pip install -v --no-build-isolation . 2>&1 |
    grep -E --line-buffered '^ *\[[0-9]+/[0-9]+\] |FAILED|rror|Successfully installed'; then
    echo "demo: installing the package failed; for the whole output run:" >&2
    echo "  $PY -m pip install -v --no-build-isolation ." >&2
    exit 1
fi
# Run from outside the source tree so the installed modules are the ones imported.
(cd examples && "$PY" demo.py && "$PY" variational_demo.py)

# The C++ example, against the library in build/.
echo "demo: building the C++ example in build/ with $JOBS jobs"
configure_tree build Release -DTAVRIN_SANITIZE=OFF -DTAVRIN_THREAD_SANITIZE=OFF
cmake --build build --target variational_descent -j "$JOBS"
./build/examples/variational_descent
