# Sourced by demo.sh and test.sh: the project's Python environment and the one
# release build tree they share, so the library is compiled once for both.
# Expects the working directory to be the repository root.

# Everything Python runs from the project's environment that setup.sh prepared.
VENV="${TAVRIN_VENV:-$PWD/.venv}"
PY="$VENV/bin/python"
export PATH="$VENV/bin:$PATH"

# Parallel compile jobs; each needs up to about 1 GB of memory.
JOBS="${JOBS:-$(nproc)}"

# configure_tree DIR BUILD_TYPE [cmake arguments...]: the same arguments from
# both scripts, so neither makes the other reconfigure or recompile.
configure_tree() {
    local dir="$1" type="$2"
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DPython_EXECUTABLE="$PY" "$@" > /dev/null
}
