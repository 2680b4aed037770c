#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian-like machine (compiler,
# Python with its headers, the libraries, git and the certificates pip needs)
# and prepares the project's own Python environment (.venv, or the folder
# named by TAVRIN_VENV); skips what is already there. Runs as root, or as a
# user who may use sudo. Python packages go into that environment only, never
# into the system's or the user's site packages, so this works where the
# system Python refuses pip installs. PYTHON picks the interpreter the
# environment is made from (python3 by default); it must be Python 3.11 or
# newer, which is checked before anything is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON_NAMED="${PYTHON:+yes}"
PYTHON="${PYTHON:-python3}"
MIN_PYTHON="3.11"

# "major.minor" of an interpreter, or nothing when it does not run.
python_version() {
    "$1" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null || true
}

# True when version $1 (major.minor, or a Debian version such as 3.11.2-1+b1)
# is at least MIN_PYTHON.
version_ok() {
    local major minor rest
    IFS=. read -r major minor rest <<<"$1"
    minor="${minor%%[!0-9]*}"
    [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]] || return 1
    ((major > 3 || (major == 3 && minor >= 11)))
}

refuse_python() {
    echo "setup: $1; Tavrin3 needs Python $MIN_PYTHON or newer. Install one and name it with" >&2
    echo "  PYTHON (for example PYTHON=python3.11 ./scripts/test.sh); nothing was installed." >&2
    exit 1
}

SUDO=""
need_root() {
    if [ "$(id -u)" != "0" ] && [ -z "$SUDO" ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "setup: $1 must be installed; run this as root or install sudo" >&2
            exit 1
        fi
        SUDO="sudo"
    fi
}

APT_PACKAGES=(ca-certificates git cmake ninja-build
              libeigen3-dev libfmt-dev rapidjson-dev libgtest-dev libgmock-dev libbenchmark-dev)
# A compiler already on the path (CXX or c++) is used as it is.
if ! command -v "${CXX:-c++}" >/dev/null 2>&1; then
    APT_PACKAGES+=(g++)
fi

# The interpreter is checked first, so that an unusable one stops the set-up
# before anything is installed; the same interpreter then makes the environment.
APT_UPDATED=""
if command -v "$PYTHON" >/dev/null 2>&1; then
    version="$(python_version "$PYTHON")"
    [ -n "$version" ] || refuse_python "PYTHON=$PYTHON does not run"
    version_ok "$version" || refuse_python "PYTHON=$PYTHON is Python $version"
    # Its venv module and its headers (Python.h) for the extension modules:
    # Debian's packages of that very version, when Debian installed it.
    python_packages=()
    lacking=()
    if ! "$PYTHON" -c "import ensurepip, venv" >/dev/null 2>&1; then
        python_packages+=("python$version-venv")
        lacking+=("the venv module")
    fi
    if ! "$PYTHON" -c "import os, sysconfig, sys
sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h')))" >/dev/null 2>&1; then
        python_packages+=("python$version-dev")
        lacking+=("its headers (Python.h)")
    fi
    if ((${#python_packages[@]})); then
        executable="$("$PYTHON" -c 'import os, sys; print(os.path.realpath(sys.executable))')"
        if ! dpkg -S "$executable" >/dev/null 2>&1; then
            echo "setup: $PYTHON ($executable) lacks ${lacking[*]}; Debian did not install" \
                 "that interpreter, so apt-get cannot add them. Install them with it, or name" \
                 "another interpreter with PYTHON; nothing was installed." >&2
            exit 1
        fi
        APT_PACKAGES+=("${python_packages[@]}")
    fi
elif [ -n "$PYTHON_NAMED" ]; then
    # Installing the default interpreter would not give the one named.
    refuse_python "PYTHON=$PYTHON is not on the path"
else
    # A bare machine: Debian's python3, once its version is known to fit.
    need_root "python3"
    $SUDO apt-get update -qq
    APT_UPDATED="yes"
    candidate="$(apt-cache policy python3 2>/dev/null | sed -n 's/^ *Candidate: *//p')"
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
        refuse_python "python3 is not on the path and apt-get has no python3 package"
    fi
    version_ok "$candidate" || refuse_python "python3 is not on the path and apt-get would install Python $candidate"
    APT_PACKAGES+=(python3 python3-venv python3-dev)
fi

# An environment made earlier is kept as it is, so it must be new enough too.
VENV="${TAVRIN_VENV:-$PWD/.venv}"
VENV_PYTHON="$VENV/bin/python"
if "$VENV_PYTHON" -c "import sys" >/dev/null 2>&1; then
    venv_version="$(python_version "$VENV_PYTHON")"
    if ! version_ok "$venv_version"; then
        echo "setup: the Python environment $VENV is Python $venv_version; Tavrin3 needs" \
             "Python $MIN_PYTHON or newer. Remove it (it is then made anew from PYTHON) or" \
             "name another folder with TAVRIN_VENV; nothing was installed." >&2
        exit 1
    fi
fi

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
if ((${#missing[@]})); then
    need_root "${missing[*]}"
    echo "setup: installing ${missing[*]}"
    [ -n "$APT_UPDATED" ] || $SUDO apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! "$VENV_PYTHON" -c "import sys" >/dev/null 2>&1; then
    echo "setup: creating the Python environment $VENV"
    "$PYTHON" -m venv --clear "$VENV"
fi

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
