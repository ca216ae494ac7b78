#!/bin/sh
# Real encryption and decryption through the installed actions and desktop
# entry, with the tools driven by the scripted window system: what the file
# manager hands over reaches the job, and the output lands in the folder the
# add-on door was given.
. "$(dirname "$0")/lib.sh"
[ "$HAVE_TOOLS" = ON ] && [ "$HAVE_HOST" = ON ] || skip "the tools or the add-on host are not built"
private_session

prefix=$scratch/prefix
install_into "$prefix"
printf 'type secret\nclick okay\n' >"$scratch/answer"
export VAULTPAIR_WINDOW_SYSTEM=scripted VAULTPAIR_SCRIPT="$scratch/answer" VAULTPAIR_SCRIPT_LOG="$scratch/log"

window="$scratch/my 'files'"
mkdir -p "$window"
name="-a \"report\" v2.txt"
printf 'The quick brown fox\njumps over the lazy dog.\n' >"$window/$name"
cp "$window/$name" "$scratch/original"

# Encrypt from Nautilus: run in the window's folder with the selection variable.
(cd "$window" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS="$window/$name
" "$prefix/share/vaultpair/actions/nautilus-encrypt" "$name") || fail "the Nautilus encrypt script failed"
container="$window/$name.cs1"
[ -f "$container" ] || { cat "$scratch/log" >&2; fail "no container after encrypting from Nautilus"; }
[ "$(stat -c %s "$container")" -eq $(( $(stat -c %s "$scratch/original") + 10 )) ] ||
    fail "the container is not the file's length plus the 10-byte vector"
grep -q '^window ' "$scratch/log" || fail "no passphrase window was shown"

# Decrypt from Nemo, with the original moved out of the way.
mv "$window/$name" "$scratch/moved-away"
"$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-decrypt.nemo_action" "$window" -- "$container" ||
    fail "the Nemo decrypt action failed"
cmp -s "$window/$name" "$scratch/original" || fail "decrypting from Nemo did not give the original back"

# A window whose folder is not the file's: the add-on door writes there.
other="$scratch/search results"
mkdir -p "$other"
"$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-encrypt.nemo_action" "$other" -- "$window/$name" ||
    fail "the Nemo encrypt action failed"
[ -f "$other/$name.cs1" ] || fail "the container did not land in the window's folder"

# Double-clicking a .cs1 file: the desktop launches decrypt's entry with it.
if [ "$HAVE_RESOURCE_FILES" = ON ]; then
    rm -f "$window/$name"
    "$FM_LAUNCH" desktop "$prefix/share/applications/vaultpair-decrypt.desktop" -- "$container" ||
        fail "launching the decrypt entry failed"
    cmp -s "$window/$name" "$scratch/original" || fail "the decrypt entry did not give the original back"
fi
echo "end to end ok"
