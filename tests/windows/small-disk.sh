#!/bin/sh
# small-disk.sh mount|unmount DIR: a small tmpfs at DIR, on which the window
# tests fill a disk for real. Where it can't be mounted (no right to mount),
# it says so and the test that needs it skips; this never fails the run.
set -u
action=$1
dir=$2
case "$action" in
mount)
    mkdir -p "$dir"
    if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null; fi
    if mount -t tmpfs -o size=256k,mode=0777 quenfrel-small-disk "$dir" 2>/dev/null &&
        touch "$dir/mounted"; then
        echo "a 256 KiB tmpfs at $dir"
    else
        echo "cannot mount a tmpfs at $dir: the full-disk test will be skipped"
    fi
    ;;
unmount)
    if mountpoint -q "$dir"; then umount "$dir"; fi
    ;;
esac
exit 0
