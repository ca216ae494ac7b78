#!/bin/sh
# Every file-manager action, run the way its file manager runs it, reaches the
# add-on host with the tool, the window's folder and the selected file intact,
# whatever the file is called. A stand-in host records what it gets.
. "$(dirname "$0")/lib.sh"
private_session

prefix=$scratch/prefix
install_into "$prefix"
host=$prefix/libexec/vaultpair/vaultpair-addon-host
rm -f "$host"
cat >"$host" <<'HOST'
#!/bin/sh
for arg in "$@"; do printf '%s\0' "$arg"; done >"$VAULTPAIR_TEST_RECORD"
HOST
chmod 755 "$host"
export VAULTPAIR_TEST_RECORD="$scratch/record"

window="$scratch/window folder"
mkdir -p "$window/sub dir"
newline='
'
names="plain|with space|it's \"quoted\" \$HOME \`x\`|-leading-dash|back\\slash|new${newline}line|ünïcödé"

# expect TOOL FOLDER FILE LABEL: the host got exactly these arguments.
expect() {
    printf '%s\0' "$prefix/bin/$1" "$2" "$3" >"$scratch/expected"
    [ -e "$VAULTPAIR_TEST_RECORD" ] || fail "$4: the host was not started"
    if ! cmp -s "$scratch/expected" "$VAULTPAIR_TEST_RECORD"; then
        echo "expected: $(tr '\0' '|' <"$scratch/expected")" >&2
        echo "received: $(tr '\0' '|' <"$VAULTPAIR_TEST_RECORD")" >&2
        fail "$4"
    fi
    rm -f "$VAULTPAIR_TEST_RECORD"
}

{ echo '<actions>'; cat "$prefix/share/vaultpair/actions/thunar-uca.xml"; echo '</actions>'; } >"$scratch/uca.xml"
thunar_command() {
    xmllint --xpath "string(//action[unique-id='vaultpair-$1']/command)" "$scratch/uca.xml"
}

tools=encrypt
[ "$HAVE_RESOURCE_FILES" = ON ] && tools="encrypt decrypt"
old_ifs=$IFS
IFS='|'
for stem in $names; do
    IFS=$old_ifs
    for tool in $tools; do
        name=$stem.txt
        [ "$tool" = decrypt ] && name=$stem.txt.cs1
        file=$window/$name
        printf 'content' >"$file"
        label="$tool '$name'"

        "$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-$tool.nemo_action" "$window" -- "$file"
        expect "$tool" "$window" "$file" "Nemo, $label"

        "$FM_LAUNCH" desktop "$prefix/share/kio/servicemenus/vaultpair-$tool.desktop" "Desktop Action $tool" -- "$file"
        expect "$tool" "$window" "$file" "Dolphin, $label"

        "$FM_LAUNCH" thunar "$(thunar_command "$tool")" -- "$file"
        expect "$tool" "$window" "$file" "Thunar, $label"

        for manager in nautilus caja; do
            variable=$(echo "$manager" | tr a-z A-Z)_SCRIPT_SELECTED_FILE_PATHS
            (cd "$window" && env "$variable=$file$newline" "$prefix/share/vaultpair/actions/$manager-$tool" "$name")
            expect "$tool" "$window" "$file" "$manager, $label"
        done
    done
    IFS='|'
done
IFS=$old_ifs

# A window whose folder is not the file's own (a search, a tree view): the
# host gets the window's folder where the file manager tells it.
deep="$window/sub dir/inner.txt"
printf 'content' >"$deep"
"$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-encrypt.nemo_action" "$window" -- "$deep"
expect encrypt "$window" "$deep" "Nemo, file below the window's folder"
(cd "$window" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS="$deep$newline" "$prefix/share/vaultpair/actions/nautilus-encrypt" "sub dir/inner.txt")
expect encrypt "$window" "$deep" "Nautilus, file below the window's folder"

# Nemo quotes the window's folder itself; one whose name holds quotes or
# shell characters still gets through, or falls back to the file's folder.
odd="$scratch/it's a \"window\" \$HOME \`x\` back\\slash"
mkdir -p "$odd"
printf 'content' >"$odd/file.txt"
"$FM_LAUNCH" nemo "$prefix/share/nemo/actions/vaultpair-encrypt.nemo_action" "$odd" -- "$odd/file.txt"
expect encrypt "$odd" "$odd/file.txt" "Nemo, a window folder with quotes in its name"

# Several files selected: all reach the host in order (the tool takes the first).
second="$window/plain.txt"
(cd "$window" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS="$deep$newline$second$newline" \
    "$prefix/share/vaultpair/actions/nautilus-encrypt" "sub dir/inner.txt" plain.txt)
printf '%s\0' "$prefix/bin/encrypt" "$window" "$deep" "$second" >"$scratch/expected"
cmp -s "$scratch/expected" "$VAULTPAIR_TEST_RECORD" || fail "Nautilus, two files"
rm -f "$VAULTPAIR_TEST_RECORD"

# Nothing selected in a folder that is not local: no host, no error.
(cd "$window" && env -u NAUTILUS_SCRIPT_SELECTED_FILE_PATHS "$prefix/share/vaultpair/actions/nautilus-encrypt") ||
    fail "Nautilus with nothing selected failed"
[ ! -e "$VAULTPAIR_TEST_RECORD" ] || fail "the host ran with nothing selected"
echo "actions ok"
