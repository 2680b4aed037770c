#!/usr/bin/env bash
# Installs what the build needs on a fresh machine; skips what is already there.
set -euo pipefail

APT_PACKAGES=(libeigen3-dev libfmt-dev rapidjson-dev libgtest-dev libgmock-dev libbenchmark-dev ninja-build)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
if ((${#missing[@]})); then
    SUDO=""
    if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

PYTHON="${PYTHON:-python3}"
py_missing=()
for mod in numpy pytest pybind11 scikit_build_core; do
    if ! "$PYTHON" -c "import $mod" 2>/dev/null; then
        case "$mod" in
            scikit_build_core) py_missing+=(scikit-build-core) ;;
            *) py_missing+=("$mod") ;;
        esac
    fi
done
command -v cmake >/dev/null 2>&1 || py_missing+=(cmake)
command -v ninja >/dev/null 2>&1 || py_missing+=(ninja)
if ((${#py_missing[@]})); then
    echo "setup: pip installing ${py_missing[*]}"
    "$PYTHON" -m pip install -q "${py_missing[@]}"
fi
