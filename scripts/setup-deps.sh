#!/usr/bin/env bash
# Installs what the build needs and unpacks the two source packages that Debian 12 lacks
# (JUCE 8.0.6 and libopus 1.5.2) into .deps/, which git ignores. Safe to run again: a second
# run installs nothing and downloads nothing once everything is in place.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/.deps"
# Upstream versions; the Debian revision is the newest that the archive offers for them.
juce_upstream=8.0.6
opus_upstream=1.5.2
juce_dir="$deps/juce-$juce_upstream"
opus_dir="$deps/opus-$opus_upstream"

packages=(
    build-essential dpkg-dev patch cmake ninja-build pkg-config iproute2 ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxcomposite-dev
    libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libjpeg-dev libpng-dev zlib1g-dev libgl-dev libflac-dev libvorbis-dev libogg-dev
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev llvm lld
)

source "$root/scripts/apt-archive.sh"
source "$root/scripts/source-patches.sh"
install_missing_packages "${packages[@]}"

# A copy of JUCE unpacked before its patches changed is unpacked again.
juce_patches="$root/patches/juce-$juce_upstream"
have_juce() { [ -f "$juce_dir/.unpacked" ] && has_source_patches "$juce_dir" "$juce_patches"; }
have_opus() { [ -f "$opus_dir/.unpacked" ]; }
if have_juce && have_opus; then
    exit 0
fi

# The archive this machine already uses (archive_uri).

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

apt-get "${apt_opts[@]}" -qq update

# The newest Debian revision of a source package for one upstream version ("+ds" and "+dfsg"
# repacks included); revisions come and go with the archive's uploads.
newest_revision() { # package upstream
    local best="" v
    for v in $(apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk -v want="$2" '
            $1 == "Version:" {
                up = $2; sub(/^[0-9]+:/, "", up); sub(/-[^-]*$/, "", up); sub(/\+(ds|dfsg)[0-9.]*$/, "", up)
                if (up == want) print $2
            }'); do
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    if [ -z "$best" ]; then
        echo "setup: the Debian archive ($(archive_uri), suite trixie) offers no source package" \
             "of $1 $2; this build needs exactly that upstream version" >&2
        exit 1
    fi
    echo "$best"
}
juce_version=$(newest_revision juce "$juce_upstream")
opus_version=$(newest_revision opus "$opus_upstream")

echo "setup: fetching juce $juce_version and opus $opus_version source packages"
(cd "$deps/src" && apt-get "${apt_opts[@]}" -qq source --download-only \
    "juce=$juce_version" "opus=$opus_version")

unpack() { # dsc, target, [patch folder]
    rm -rf "$2.tmp" "$2"
    dpkg-source --no-check -x "$1" "$2.tmp" >/dev/null
    [ -z "${3:-}" ] || apply_source_patches "$2.tmp" "$3"
    touch "$2.tmp/.unpacked"
    mv "$2.tmp" "$2"
}
have_juce || unpack "$deps/src/juce_${juce_version#*:}.dsc" "$juce_dir" "$juce_patches"
have_opus || unpack "$deps/src/opus_${opus_version#*:}.dsc" "$opus_dir"
rm -f "$deps"/src/* "$deps"/*.tar.*
echo "setup: sources ready in $deps"
