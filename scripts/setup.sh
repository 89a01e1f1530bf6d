#!/usr/bin/env bash
# Installs and builds everything the build needs, once; later runs reuse it.
#   LUMARO_DEPS_DIR  where downloaded sources and built dependencies go
#                    (default: build/deps in the checkout)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${LUMARO_DEPS_DIR:-$repo/build/deps}
jobs=$(nproc)

say() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine xvfb xauth twm xdotool x11-utils x11-apps
          cmake ninja-build googletest libstb-dev libz-mingw-w64-dev
          nlohmann-json3-dev dpkg-dev python3 util-linux fonts-dejavu-core
          fonts-noto-cjk fonts-tlwg-loma-ttf)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else die "need root to run: $*"; fi
}

# --- system packages and source lists ---
src_list=/etc/apt/sources.list.d/lumaro-src.sources
updated=0
apt_update() { [ $updated = 1 ] || { say "apt-get update"; as_root apt-get update -q >/dev/null || die "apt-get update failed"; updated=1; }; }

if [ ! -f "$src_list" ]; then
  say "adding deb-src entries (bookworm, forky) to $src_list"
  as_root tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm forky
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  updated=0; apt_update
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_update
  say "installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null \
    || die "apt-get install failed for: ${missing[*]}"
fi

mkdir -p "$deps/src"

# --- source packages (SDL 2, Dear ImGui, libarchive) ---
fetch_source() { # name/suite dir-glob
  local spec=$1 glob=$2
  if compgen -G "$deps/src/$glob/" >/dev/null; then return; fi
  apt_update
  say "downloading source package $spec"
  (cd "$deps/src" && apt-get source --download-only "$spec" >/dev/null 2>&1) \
    || die "could not download source package $spec (is a deb-src entry for its suite in the apt sources?)"
  local dsc
  dsc=$(ls -t "$deps/src/${spec%%/*}"_*.dsc | head -n 1)
  (cd "$deps/src" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null) \
    || die "could not unpack $dsc"
}
fetch_source libsdl2/bookworm 'libsdl2-2.*'
fetch_source imgui/forky 'imgui-1.92*'
fetch_source libarchive/bookworm 'libarchive-3.*'

imgui_dir=$(ls -d "$deps"/src/imgui-1.92*/ | head -n 1)
for f in imgui.h backends/imgui_impl_sdl2.cpp backends/imgui_impl_opengl3.cpp misc/cpp/imgui_stdlib.cpp; do
  [ -f "$imgui_dir/$f" ] || die "Dear ImGui source lacks $f ($imgui_dir)"
done
ln -sfn "$imgui_dir" "$deps/imgui"

# --- header-only packages, staged so the cross compiler sees only them ---
mkdir -p "$deps/include"
ln -sfn /usr/include/stb "$deps/include/stb"
ln -sfn /usr/include/nlohmann "$deps/include/nlohmann"

toolchain=$repo/cmake/mingw-w64.cmake

# --- SDL 2 for MinGW ---
if [ ! -f "$deps/sdl2/.built" ]; then
  say "building SDL 2 for MinGW (about a minute)"
  sdl_src=$(ls -d "$deps"/src/libsdl2-2.*/ | head -n 1)
  rm -rf "$deps/sdl2-build" "$deps/sdl2"
  cmake -S "$sdl_src" -B "$deps/sdl2-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/sdl2" \
    -DSDL_TEST=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON >"$deps/sdl2-configure.log" 2>&1 \
    || die "SDL 2 configure failed; see $deps/sdl2-configure.log"
  cmake --build "$deps/sdl2-build" -j "$jobs" >"$deps/sdl2-build.log" 2>&1 \
    || die "SDL 2 build failed; see $deps/sdl2-build.log"
  cmake --install "$deps/sdl2-build" >/dev/null || die "SDL 2 install failed"
  touch "$deps/sdl2/.built"
fi

# --- bsdtar as the test prefix's tar.exe (never shipped) ---
if [ ! -f "$deps/bsdtar/.built" ]; then
  say "building libarchive's bsdtar for MinGW (about a minute)"
  la_src=$(ls -d "$deps"/src/libarchive-3.*/ | head -n 1)
  rm -rf "$deps/bsdtar-build" "$deps/bsdtar"
  off=()
  for o in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX PCRE2POSIX \
           LIBGCC CNG CPIO CAT XATTR ACL ICONV TEST COVERAGE WERROR TAR_SHARED; do
    off+=("-DENABLE_$o=OFF")
  done
  cmake -S "$la_src" -B "$deps/bsdtar-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_ZLIB=ON -DENABLE_TAR=ON -DPOSIX_REGEX_LIB=NONE "${off[@]}" \
    -DCMAKE_EXE_LINKER_FLAGS="-static-libgcc" >"$deps/bsdtar-configure.log" 2>&1 \
    || die "libarchive configure failed; see $deps/bsdtar-configure.log"
  cmake --build "$deps/bsdtar-build" -j "$jobs" --target bsdtar >"$deps/bsdtar-build.log" 2>&1 \
    || die "bsdtar build failed; see $deps/bsdtar-build.log"
  mkdir -p "$deps/bsdtar"
  cp "$(find "$deps/bsdtar-build" -name bsdtar.exe | head -n 1)" "$deps/bsdtar/tar.exe"
  cp /usr/x86_64-w64-mingw32/lib/zlib1.dll "$deps/bsdtar/"
  touch "$deps/bsdtar/.built"
fi

say "dependencies ready in $deps"
