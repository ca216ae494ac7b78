#!/bin/sh
# The tools take their command line from main()'s arguments, not from /proc:
# in a mount namespace whose /proc is unmounted (a minimal container, a
# chroot), a batch run encrypts and decrypts as anywhere else.
#   without-proc.sh ENCRYPT DECRYPT
set -eu
encrypt=$1
decrypt=$2
[ "$(id -u)" = 0 ] || { echo "SKIP: unmounting /proc in a namespace of its own needs root"; exit 77; }
unshare --mount --propagation private true 2>/dev/null ||
    { echo "SKIP: no mount namespace here"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-without-proc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf 'proc-free passphrase\n' >"$scratch/passphrase"
chmod 600 "$scratch/passphrase"
printf 'tea at five\n' >"$scratch/note.txt"
mkdir -p "$scratch/home"

# shellcheck disable=SC2016 # expanded by the inner shell
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share \
    unshare --mount --propagation private sh -c '
        umount -l /proc || exit 3
        [ ! -e /proc/self ] || exit 4
        "$1" --batch --passphrase-file "$3/passphrase" "$3/note.txt" || exit 5
        "$2" --batch --passphrase-file "$3/passphrase" -o "$3/back.txt" "$3/note.txt.cs1" || exit 6
    ' sh "$encrypt" "$decrypt" "$scratch" 2>"$scratch/err" || {
    status=$?
    cat "$scratch/err" >&2
    echo "FAIL: without /proc the tools ended with status $status" >&2
    exit 1
}
cmp -s "$scratch/note.txt" "$scratch/back.txt" || { echo "FAIL: the round trip changed the file" >&2; exit 1; }
echo "tools without /proc ok"
