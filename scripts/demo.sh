#!/usr/bin/env bash
# Installs the package with pip and runs the example that shows what the library does so far.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
python3 -m pip install -q .
# Run from outside the source tree so the installed modules are the ones imported.
cd examples
python3 demo.py
