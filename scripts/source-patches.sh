# Sourced by the setup scripts: our mends to third-party sources (patches/<package>-<version>/),
# applied to the copies that the scripts unpack, never to a system-wide copy.

# An identifier of the patch set in a folder: a copy patched with another set is made anew.
patch_set_id() { # folder
    cat "$1"/*.patch 2>/dev/null | sha256sum | cut -c1-16
}

# Applies every patch in a folder to a freshly unpacked tree and records the set in it.
apply_source_patches() { # tree folder
    local p
    for p in "$2"/*.patch; do
        [ -e "$p" ] || continue
        patch -p1 -s -N -d "$1" < "$p" \
            || { echo "$(basename "$0" .sh): $(basename "$p") does not apply to $1" >&2; return 1; }
    done
    patch_set_id "$2" > "$1/.patches"
}

# Whether a tree was patched with the folder's current set.
has_source_patches() { # tree folder
    [ "$(cat "$1/.patches" 2>/dev/null)" = "$(patch_set_id "$2")" ]
}
