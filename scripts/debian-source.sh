#!/usr/bin/env bash
# debian-source.sh PACKAGE DEST: unpacks Debian's source package PACKAGE (its
# original sources with Debian's patches applied) into DEST, once. The machine's
# own lists name only binary packages, so the sources are looked up through a
# private list beside DEST; nothing of the system's apt state is changed.
# Prints the unpacked folder. Used by the builds that compile a library Debian
# ships only for Linux (libspng, giflib, zlib for the browser; see
# docs/debian-sources.md).
set -euo pipefail
package=$1
dest=$2
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
unpacked="$dest/$package"
if [ -f "$unpacked/.unpacked" ]; then
    echo "$unpacked"
    exit 0
fi

# Several builds may ask at once: one fetches, the others wait for it.
exec 9>"$dest/.lock"
flock 9
if [ -f "$unpacked/.unpacked" ]; then
    echo "$unpacked"
    exit 0
fi

apt_state="$dest/.apt"
mkdir -p "$apt_state/sources.list.d" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
for list in /etc/apt/sources.list.d/*.sources; do
    [ -e "$list" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt_state/sources.list.d/$(basename "$list")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_state/sources.list.d/main.list"
fi
apt_options=(-o Dir::Etc::sourceparts="$apt_state/sources.list.d" -o Dir::Etc::sourcelist=/dev/null
    -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache"
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq)
if ! ls "$apt_state/lists/"*Sources* >/dev/null 2>&1; then
    apt-get "${apt_options[@]}" update >&2
fi

download="$dest/.download/$package"
rm -rf "$download" "$unpacked"
mkdir -p "$download"
# The newest version first; a mirror may lack it (a security update), so each
# version the lists name is tried in turn.
fetched=""
for version in "" $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p'); do
    if (cd "$download" && apt-get "${apt_options[@]}" source --download-only "$package${version:+=$version}" >&2); then
        fetched=yes
        break
    fi
    rm -f "$download"/*
done
if [ -z "$fetched" ]; then
    echo "debian-source.sh: no version of the source package $package could be fetched" >&2
    exit 1
fi
dsc=$(ls "$download"/*.dsc | head -n 1)
dpkg-source --no-check -x "$dsc" "$unpacked" >&2
touch "$unpacked/.unpacked"
echo "$unpacked"
