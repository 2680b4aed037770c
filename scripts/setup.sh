#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian-like machine (compiler,
# Python with its headers, the libraries, git and the certificates pip needs)
# and prepares the project's own Python environment (.venv, or the folder
# named by TAVRIN_VENV); skips what is already there. Runs as root, or as a
# user who may use sudo. Python packages go into that environment only, never
# into the system's or the user's site packages, so this works where the
# system Python refuses pip installs. PYTHON picks the interpreter the
# environment is made from (python3 by default, 3.11 or newer).
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON="${PYTHON:-python3}"

APT_PACKAGES=(ca-certificates git cmake ninja-build
              libeigen3-dev libfmt-dev rapidjson-dev libgtest-dev libgmock-dev libbenchmark-dev)
# A compiler already on the path (CXX or c++) is used as it is.
if ! command -v "${CXX:-c++}" >/dev/null 2>&1; then
    APT_PACKAGES+=(g++)
fi
# The interpreter, its venv module and its headers (Python.h) for the extension modules.
if ! command -v "$PYTHON" >/dev/null 2>&1; then
    APT_PACKAGES+=(python3 python3-venv python3-dev)
else
    "$PYTHON" -c "import ensurepip, venv" >/dev/null 2>&1 || APT_PACKAGES+=(python3-venv)
    "$PYTHON" -c "import os, sysconfig, sys
sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h')))" \
        >/dev/null 2>&1 || APT_PACKAGES+=(python3-dev)
fi

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
if ((${#missing[@]})); then
    SUDO=""
    if [ "$(id -u)" != "0" ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "setup: ${missing[*]} must be installed; run this as root or install sudo" >&2
            exit 1
        fi
        SUDO="sudo"
    fi
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

VENV="${TAVRIN_VENV:-$PWD/.venv}"
if ! "$VENV/bin/python" -c "import sys" >/dev/null 2>&1; then
    echo "setup: creating the Python environment $VENV"
    "$PYTHON" -m venv --clear "$VENV"
fi
VENV_PYTHON="$VENV/bin/python"

py_missing=()
for mod in numpy pytest pybind11 scikit_build_core; do
    if ! "$VENV_PYTHON" -c "import $mod" 2>/dev/null; then
        case "$mod" in
            scikit_build_core) py_missing+=(scikit-build-core) ;;
            *) py_missing+=("$mod") ;;
        esac
    fi
done
command -v cmake >/dev/null 2>&1 || py_missing+=(cmake)
command -v ninja >/dev/null 2>&1 || py_missing+=(ninja)
if ((${#py_missing[@]})); then
    echo "setup: installing ${py_missing[*]} into $VENV"
    "$VENV_PYTHON" -m pip install -q "${py_missing[@]}"
fi
