#!/bin/sh
# Real encryption and decryption through the installed actions and desktop
# entry, with the tools driven by the scripted window system: what the file
# manager hands over reaches the job, a selection is one run with one
# window, and each output lands next to its file.
. "$(dirname "$0")/lib.sh"
if [ "$HAVE_TOOLS" != ON ]; then skip "the tools are not built"; fi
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

# A window whose folder is not the file's (a search, a tree view): the
# output still goes next to the file.
other="$scratch/search results"
mkdir -p "$other"
rm -f "$container"
"$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-encrypt.nemo_action" "$other" -- "$window/$name" ||
    fail "the Nemo encrypt action failed"
[ -f "$container" ] || fail "the container did not land next to its file"
[ -z "$(ls -A "$other")" ] || fail "something was written into the window's folder"

# Three files selected, through every action the way its file manager runs
# it: one run, one window for all three, three outputs next to their files.
# Cancel in that window first: nothing is written. The tools are the real
# ones, answered from a script.
printf 'click cancel\n' >"$scratch/cancel"
windows() { grep -c '^window ' "$scratch/log" || true; }
selection="$scratch/three files"
mkdir -p "$selection"
tools=encrypt
[ "$HAVE_RESOURCE_FILES" = ON ] && tools="encrypt decrypt"
for manager in nemo dolphin thunar nautilus caja; do
    rm -rf "${selection:?}"/*
    for f in one two three; do printf '%s, %s\n' "$f" "$manager" >"$selection/$f.txt"; done
    cp -r "$selection" "$scratch/originals"
    for tool in $tools; do
        if [ "$tool" = encrypt ]; then in=.txt out=.txt.cs1; else in=.txt.cs1 out=.txt; fi
        [ "$tool" = decrypt ] && rm -f "$selection"/*.txt

        : >"$scratch/log"
        status=0
        VAULTPAIR_SCRIPT="$scratch/cancel"
        run_action "$prefix" "$selection" "$manager" "$tool" "$selection/one$in" "$selection/two$in" \
            "$selection/three$in" || status=$?
        VAULTPAIR_SCRIPT="$scratch/answer"
        [ "$status" = 3 ] || fail "$manager, $tool: Cancel gave status $status, not 3"
        for f in one two three; do
            [ ! -e "$selection/$f$out" ] || fail "$manager, $tool: $f$out was written after a Cancel"
        done
        [ "$(windows)" = 1 ] || { cat "$scratch/log" >&2; fail "$manager, $tool: Cancel: not one window"; }

        : >"$scratch/log"
        run_action "$prefix" "$selection" "$manager" "$tool" "$selection/one$in" "$selection/two$in" \
            "$selection/three$in" || fail "$manager, $tool three files: the action failed"
        for f in one two three; do
            [ -f "$selection/$f$out" ] || fail "$manager, $tool three files: no output for $f$in"
            [ "$tool" = encrypt ] || cmp -s "$selection/$f.txt" "$scratch/originals/$f.txt" ||
                fail "$manager, decrypt three files: $f.txt is not the original"
        done
        [ "$(windows)" = 1 ] || { cat "$scratch/log" >&2; fail "$manager, $tool three files: not one window"; }
    done
    rm -rf "$scratch/originals"
done

# Double-clicking a .cs1 file: the desktop launches decrypt's entry with it.
if [ "$HAVE_RESOURCE_FILES" = ON ]; then
    rm -f "$window/$name"
    "$FM_LAUNCH" desktop "$prefix/share/applications/vaultpair-decrypt.desktop" -- "$container" ||
        fail "launching the decrypt entry failed"
    cmp -s "$window/$name" "$scratch/original" || fail "the decrypt entry did not give the original back"
fi

# Open With on three files: the entry starts one run, with one window.
opened="$scratch/opened together"
mkdir -p "$opened"
for f in one two three; do printf '%s, opened together\n' "$f" >"$opened/$f.txt"; done
cp -r "$opened" "$scratch/opened-originals"
tools=encrypt
[ "$HAVE_RESOURCE_FILES" = ON ] && tools="encrypt decrypt"
for tool in $tools; do
    if [ "$tool" = encrypt ]; then in=.txt out=.txt.cs1; else in=.txt.cs1 out=.txt; fi
    [ "$tool" = decrypt ] && rm -f "$opened"/*.txt
    : >"$scratch/log"
    "$FM_LAUNCH" desktop "$prefix/share/applications/vaultpair-$tool.desktop" -- \
        "$opened/one$in" "$opened/two$in" "$opened/three$in" || fail "the $tool entry on three files failed"
    for f in one two three; do
        [ -f "$opened/$f$out" ] || fail "the $tool entry on three files: no output for $f$in"
        [ "$tool" = encrypt ] || cmp -s "$opened/$f.txt" "$scratch/opened-originals/$f.txt" ||
            fail "the decrypt entry on three files: $f.txt is not the original"
    done
    [ "$(windows)" = 1 ] || { cat "$scratch/log" >&2; fail "the $tool entry on three files: not one window"; }
done
echo "end to end ok"
