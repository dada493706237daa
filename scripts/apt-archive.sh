# Sourced by the scripts that install Debian packages and fetch Debian source packages.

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
    [ -n "$uri" ] || { echo "$(basename "$0" .sh): no Debian archive found in the apt configuration" >&2; exit 1; }
    echo "$uri"
}

# Installs those of the named packages that are not installed yet (as root, or through sudo).
install_missing_packages() { # package...
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "$(basename "$0" .sh): installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
