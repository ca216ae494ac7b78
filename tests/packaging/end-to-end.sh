#!/bin/sh
# Real encryption and decryption through the installed actions and desktop
# entry, with the tools driven by the scripted window system: what the file
# manager hands over reaches the job, every selected file gets its own job,
# and each output lands next to its file.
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

# A window whose folder is not the file's (a search, a tree view): the
# output still goes next to the file.
other="$scratch/search results"
mkdir -p "$other"
rm -f "$container"
"$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-encrypt.nemo_action" "$other" -- "$window/$name" ||
    fail "the Nemo encrypt action failed"
[ -f "$container" ] || fail "the container did not land next to its file"
[ -z "$(ls -A "$other")" ] || fail "something was written into the window's folder"

# Three files selected, from Thunar: three jobs, one window each, three
# containers next to their files.
selection="$scratch/three files"
mkdir -p "$selection"
for f in one two three; do printf '%s\n' "$f" >"$selection/$f.txt"; done
{ echo '<actions>'; cat "$prefix/share/vaultpair/actions/thunar-uca.xml"; echo '</actions>'; } >"$scratch/uca.xml"
thunar_encrypt=$(xmllint --xpath "string(//action[unique-id='vaultpair-encrypt']/command)" "$scratch/uca.xml")
: >"$scratch/log"
"$FM_LAUNCH" thunar "$thunar_encrypt" -- "$selection/one.txt" "$selection/two.txt" "$selection/three.txt" ||
    fail "the Thunar encrypt action on three files failed"
for f in one two three; do
    [ -f "$selection/$f.txt.cs1" ] || fail "three files: no container for $f.txt"
done
[ "$(grep -c '^window ' "$scratch/log")" = 3 ] || { cat "$scratch/log" >&2; fail "three files did not get three windows"; }

# Cancel in the second window: the third file is not asked for.
rm -f "$selection"/*.cs1
printf 'click cancel\n' >"$scratch/cancel"
real=$prefix/bin/encrypt.real
mv "$prefix/bin/encrypt" "$real"
cat >"$prefix/bin/encrypt" <<WRAP
#!/bin/sh
# The real tool, answered from a script of the file's own.
case \${2##*/} in two.txt) VAULTPAIR_SCRIPT='$scratch/cancel' ;; esac
export VAULTPAIR_SCRIPT
exec '$real' "\$@"
WRAP
chmod 755 "$prefix/bin/encrypt"
: >"$scratch/log"
status=0
(cd "$selection" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS="$selection/one.txt
$selection/two.txt
$selection/three.txt
" "$prefix/share/vaultpair/actions/nautilus-encrypt" one.txt two.txt three.txt) || status=$?
[ "$status" = 3 ] || fail "Cancel at the second file: status $status, not 3"
[ -f "$selection/one.txt.cs1" ] || fail "Cancel at the second file: the first was not encrypted"
[ ! -e "$selection/two.txt.cs1" ] && [ ! -e "$selection/three.txt.cs1" ] ||
    fail "Cancel at the second file: a later file was encrypted"
[ "$(grep -c '^window ' "$scratch/log")" = 2 ] || { cat "$scratch/log" >&2; fail "the third file got a window"; }
mv -f "$real" "$prefix/bin/encrypt"

# Double-clicking a .cs1 file: the desktop launches decrypt's entry with it.
if [ "$HAVE_RESOURCE_FILES" = ON ]; then
    rm -f "$window/$name"
    "$FM_LAUNCH" desktop "$prefix/share/applications/vaultpair-decrypt.desktop" -- "$container" ||
        fail "launching the decrypt entry failed"
    cmp -s "$window/$name" "$scratch/original" || fail "the decrypt entry did not give the original back"
fi
echo "end to end ok"
