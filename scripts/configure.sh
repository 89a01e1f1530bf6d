#!/usr/bin/env bash
# Configures a build folder for the MinGW cross build (default: build).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
case "$build" in /*) ;; *) build=$PWD/$build ;; esac
deps=${LUMARO_DEPS_DIR:-$repo/build/deps}
cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DLUMARO_DEPS_DIR="$deps" "${@:2}"
