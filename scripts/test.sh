#!/usr/bin/env bash
# Setup, configure, build, then run the C++ tests (ctest) and the Python tests (pytest),
# with Python from the project's environment (.venv, see setup.sh).
# Usage: scripts/test.sh            release build in build/ (shared with demo.sh's C++ example)
#        TAVRIN_SANITIZE=ON scripts/test.sh   ASan+UBSan build in build-sanitize/ (C++ tests only)
#        TAVRIN_THREAD_SANITIZE=ON scripts/test.sh   ThreadSanitizer build in build-tsan/ (C++ tests only)
# JOBS sets the number of parallel compile and test jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/build-tree.sh

SANITIZE="${TAVRIN_SANITIZE:-OFF}"
TSAN="${TAVRIN_THREAD_SANITIZE:-OFF}"
if [ "$SANITIZE" = "ON" ]; then
    BUILD_DIR="${BUILD_DIR:-build-sanitize}"
    BUILD_TYPE=RelWithDebInfo
elif [ "$TSAN" = "ON" ]; then
    BUILD_DIR="${BUILD_DIR:-build-tsan}"
    BUILD_TYPE=RelWithDebInfo
else
    BUILD_DIR="${BUILD_DIR:-build}"
    BUILD_TYPE=Release
fi

configure_tree "$BUILD_DIR" "$BUILD_TYPE" -DTAVRIN_SANITIZE="$SANITIZE" -DTAVRIN_THREAD_SANITIZE="$TSAN"
cmake --build "$BUILD_DIR" -j "$JOBS"

ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure

if [ "$SANITIZE" = "ON" ] || [ "$TSAN" = "ON" ]; then
    # The interpreter itself is not built with the sanitizers; the Python
    # tests run against the release build.
    exit 0
fi

PYTHONPATH="$PWD/$BUILD_DIR/python${PYTHONPATH:+:$PYTHONPATH}" "$PY" -m pytest -q tests/python
