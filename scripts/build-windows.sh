#!/usr/bin/env bash
# Builds both plug-ins as Windows x64 VST 3 modules (Release), cross-compiled with MinGW-w64,
# and the Windows console host (tools/winhost) that the Wine tests run them in.
#   ./scripts/build-windows.sh [build tool arguments...]
#
# On a fresh Debian 12 machine it installs what it needs (the cross compilers, Debian's JUCE
# 7.0.5 sources, zlib for the target, Wine and a virtual display for the tests), unpacks libopus
# through scripts/setup-deps.sh, and builds libpng and libjpeg-turbo for the target once, from
# Debian 12's source packages. Everything goes below build/windows (FARROW_WINDOWS_BUILD_DIR
# overrides it):
#   prefix/    the target libraries
#   juce-7.0.5/ Debian's JUCE 7.0.5 sources with our patches (patches/juce-7.0.5) applied
#   project/   the plug-ins: project/plugin/Farrow*_artefacts/Release/VST3/*.vst3
#   winhost/   winhost.exe
# A second run downloads nothing and rebuilds only what changed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="${FARROW_WINDOWS_BUILD_DIR:-$root/build/windows}"
prefix="$out/prefix"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
triple=x86_64-w64-mingw32

packages=(
    cmake ninja-build dpkg-dev patch ccache
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev juce-modules-source
    wine wine64 xvfb xauth
)

source "$root/scripts/apt-archive.sh"
source "$root/scripts/source-patches.sh"
install_missing_packages "${packages[@]}"

# libopus (and the Linux build's packages).
"$root/scripts/setup-deps.sh"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
mkdir -p "$out"

# The archive this machine already uses (archive_uri).

# libpng and libjpeg-turbo for the target, static, from Debian 12's source packages.
build_image_libraries() {
    local apt_dir="$out/apt" src="$out/src"
    rm -rf "$src" "$prefix"
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src"
    cat > "$apt_dir/sources/bookworm-src.sources" <<SRC
Types: deb-src
URIs: $(archive_uri)
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    local apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
                    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                    -o "APT::Sandbox::User=root")
    apt-get "${apt_opts[@]}" -qq update
    echo "build-windows: fetching the libpng1.6 and libjpeg-turbo source packages"
    (cd "$src" && apt-get "${apt_opts[@]}" -qq source --download-only libpng1.6 libjpeg-turbo)
    dpkg-source --no-check -x "$(ls "$src"/libpng1.6_*.dsc)" "$src/libpng" >/dev/null
    dpkg-source --no-check -x "$(ls "$src"/libjpeg-turbo_*.dsc)" "$src/libjpeg-turbo" >/dev/null

    local common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
    cmake -S "$src/libjpeg-turbo" -B "$src/libjpeg-turbo-build" "${common[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
        > "$src/libjpeg-turbo-configure.log" 2>&1 || { cat "$src/libjpeg-turbo-configure.log"; exit 1; }
    cmake --build "$src/libjpeg-turbo-build" --target install --parallel "$(nproc)" "${build_arguments[@]}"
    # The framework's JPEG reader uses the library's internal declarations too.
    cp "$src/libjpeg-turbo/jpegint.h" "$prefix/include/"

    cmake -S "$src/libpng" -B "$src/libpng-build" "${common[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -Dld-version-script=OFF \
        > "$src/libpng-configure.log" 2>&1 || { cat "$src/libpng-configure.log"; exit 1; }
    cmake --build "$src/libpng-build" --target install --parallel "$(nproc)" "${build_arguments[@]}"

    # The framework reads jpeglib.h inside a namespace of its own, after Windows' headers, and
    # names that namespace's `boolean`. The library's Windows configuration (unsigned char, as in
    # Windows' headers) declares it only when Windows' headers have not: the shim declares the
    # same type in that namespace as well.
    mkdir -p "$prefix/shim"
    cat > "$prefix/shim/jpeglib.h" <<'SHIM'
typedef unsigned char boolean;
#include_next <jpeglib.h>
SHIM
    rm -rf "$apt_dir" "$src"/*.dsc "$src"/*.tar.* "$src"/*.debian.*
    touch "$prefix/.built"
}

# JUCE 7.0.5 as Debian's juce-modules-source installs it, copied below $out with our patches
# applied, and its CMake configuration copied beside it so that it names the copy.
juce7="$out/juce-7.0.5"
juce7_patches="$root/patches/juce-7.0.5"
if ! has_source_patches "$juce7" "$juce7_patches"; then
    rm -rf "$juce7.tmp" "$juce7"
    mkdir -p "$juce7.tmp/cmake"
    cp -a /usr/share/juce/modules "$juce7.tmp/modules"
    cp -a /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 "$juce7.tmp/cmake/"
    sed -i "s#/usr/share/juce/modules#$juce7/modules#g" "$juce7.tmp/cmake/JUCE-7.0.5/JUCEConfig.cmake"
    apply_source_patches "$juce7.tmp" "$juce7_patches"
    mv "$juce7.tmp" "$juce7"
fi

build_arguments=("$@")
if [ ! -f "$prefix/.built" ]; then
    start=$(date +%s)
    build_image_libraries
    echo "build-windows: target libraries in $prefix ($(( $(date +%s) - start )) s)"
fi

configure_and_build() { # source build [cmake options...]
    local source=$1 build=$2
    shift 2
    mkdir -p "$build"
    cmake -G Ninja -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DFARROW_WINDOWS_PREFIX="$prefix" \
        -DFARROW_JUCE7_CONFIG_DIR="$juce7/cmake" -DJUCE_DIR="$juce7/cmake/JUCE-7.0.5" "$@" > "$build/configure.log" 2>&1 \
        || { cat "$build/configure.log"; exit 1; }
    cmake --build "$build" --parallel "$(nproc)" "${build_arguments[@]}"
}

configure_and_build "$root" "$out/project" -DFARROW_BUILD_TESTS=OFF
configure_and_build "$root/tools/winhost" "$out/winhost"

for plugin in "Farrow Return" "Farrow Send"; do
    bundle=$(find "$out/project/plugin" -maxdepth 5 -type d -name "$plugin.vst3" | head -n 1)
    [ -n "$bundle" ] && echo "built (windows x64): $bundle"
done
echo "built (windows x64): $out/winhost/winhost.exe"
