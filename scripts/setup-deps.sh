#!/usr/bin/env bash
# Installs what the build needs and unpacks the two source packages that Debian 12 lacks
# (JUCE 8.0.6 and libopus 1.5.2) into .deps/, which git ignores. Safe to run again: a second
# run installs nothing and downloads nothing once everything is in place.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/.deps"
juce_version=8.0.6+ds-2
opus_version=1.5.2-2
juce_dir="$deps/juce-8.0.6"
opus_dir="$deps/opus-1.5.2"

packages=(
    build-essential dpkg-dev cmake ninja-build pkg-config iproute2 ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxcomposite-dev
    libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libjpeg-dev libpng-dev zlib1g-dev libgl-dev libflac-dev libvorbis-dev libogg-dev
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev llvm lld
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

have_juce() { [ -f "$juce_dir/.unpacked" ]; }
have_opus() { [ -f "$opus_dir/.unpacked" ]; }
if have_juce && have_opus; then
    exit 0
fi

# The archive this machine already uses, taken from its own apt configuration.
archive_uri() {
    local uri
    uri=$(awk '
        /^URIs:/   { u = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /-security$/ && $i !~ /-updates$/) s = 1 }
        /^$/       { if (u != "" && s) { print u; exit } u = ""; s = 0 }
        END        { if (u != "" && s) print u }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $3 !~ /-security$/ && $3 !~ /-updates$/ { print $2; exit }' \
              /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "setup: no Debian archive found in the apt configuration" >&2; exit 1; }
    echo "$uri"
}

apt_dir="$deps/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/src"
cat > "$apt_dir/sources/trixie-src.sources" <<SRC
Types: deb-src
URIs: $(archive_uri)
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")

echo "setup: fetching juce $juce_version and opus $opus_version source packages"
apt-get "${apt_opts[@]}" -qq update
(cd "$deps/src" && apt-get "${apt_opts[@]}" -qq source --download-only \
    "juce=$juce_version" "opus=$opus_version")

unpack() { # dsc, target
    rm -rf "$2.tmp" "$2"
    dpkg-source --no-check -x "$1" "$2.tmp" >/dev/null
    touch "$2.tmp/.unpacked"
    mv "$2.tmp" "$2"
}
have_juce || unpack "$deps/src/juce_${juce_version}.dsc" "$juce_dir"
have_opus || unpack "$deps/src/opus_${opus_version}.dsc" "$opus_dir"
rm -f "$deps"/src/* "$deps"/*.tar.*
echo "setup: sources ready in $deps"
