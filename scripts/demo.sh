#!/usr/bin/env bash
# Installs the package into the project's Python environment (.venv, see
# setup.sh) and runs the example that shows what the library does so far,
# then builds and runs the C++ examples.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
VENV="${TAVRIN_VENV:-$PWD/.venv}"
PY="$VENV/bin/python"
export PATH="$VENV/bin:$PATH"
# setup.sh put the build requirements into the environment already.
"$PY" -m pip install -q --no-build-isolation .
# Run from outside the source tree so the installed modules are the ones imported.
cd examples
"$PY" demo.py
"$PY" variational_demo.py

# The C++ examples, against a library built here.
cd ..
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF \
    -DTAVRIN_BUILD_BENCHMARKS=OFF -DTAVRIN_BUILD_PYTHON=OFF > /dev/null
cmake --build build-demo --target variational_descent -j 3
./build-demo/examples/variational_descent
