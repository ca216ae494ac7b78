#!/bin/sh
# Every file-manager action and desktop entry, run the way its file manager
# runs it, starts the tool once for the whole selection, in order, with each
# file's name intact whatever it is called, and passes on its status.
# Stand-in tools record what they get.
. "$(dirname "$0")/lib.sh"
private_session

prefix=$scratch/prefix
install_into "$prefix"
export VAULTPAIR_TEST_RECORD="$scratch/record"
# A stand-in tool: records its arguments, one launch after the other, and
# answers like a cancelled window when a file's name starts with "cancel".
for tool in encrypt decrypt; do
    rm -f "$prefix/bin/$tool"
    cat >"$prefix/bin/$tool" <<TOOL
#!/bin/sh
# One write of the whole line, so launches running at once do not mix their lines.
{ printf '%s\0' "$tool" "\$@"; printf '\n'; } >"\$VAULTPAIR_TEST_RECORD.\$\$"
cat "\$VAULTPAIR_TEST_RECORD.\$\$" >>"\$VAULTPAIR_TEST_RECORD"
rm -f "\$VAULTPAIR_TEST_RECORD.\$\$"
for file; do case \${file##*/} in cancel*) exit 3 ;; esac; done
exit 0
TOOL
    chmod 755 "$prefix/bin/$tool"
done

window="$scratch/window folder"
mkdir -p "$window"
newline='
'
actions=$prefix/share/vaultpair/actions
launch() { rm -f "$VAULTPAIR_TEST_RECORD"; run_action "$prefix" "$window" "$@"; }

# expect TOOL LABEL FILE...: the tool ran once, on these files in this order.
expect() {
    tool=$1 label=$2
    shift 2
    { printf '%s\0' "$tool" -- "$@"; printf '\n'; } >"$scratch/expected"
    [ -e "$VAULTPAIR_TEST_RECORD" ] || fail "$label: the tool was not started"
    if ! cmp -s "$scratch/expected" "$VAULTPAIR_TEST_RECORD"; then
        echo "expected: $(tr '\0\n' '|;' <"$scratch/expected")" >&2
        echo "received: $(tr '\0\n' '|;' <"$VAULTPAIR_TEST_RECORD")" >&2
        fail "$label"
    fi
}

managers="nemo dolphin thunar nautilus caja"
tools=encrypt
[ "$HAVE_RESOURCE_FILES" = ON ] && tools="encrypt decrypt"
suffix() { [ "$1" = decrypt ] && echo .txt.cs1 || echo .txt; }

# Whatever a file is called, it reaches the tool unchanged.
names="plain|with space|it's \"quoted\" \$HOME \`x\`|-leading-dash|back\\slash|new${newline}line|ünïcödé"
old_ifs=$IFS
IFS='|'
for stem in $names; do
    IFS=$old_ifs
    for tool in $tools; do
        file=$window/$stem$(suffix "$tool")
        printf 'content' >"$file"
        for manager in $managers; do
            launch "$manager" "$tool" "$file" || fail "$manager, $tool '$stem': the action failed"
            expect "$tool" "$manager, $tool '$stem'" "$file"
        done
    done
    IFS='|'
done
IFS=$old_ifs

# Three files selected: one run over all three, in order; the tool's
# status 3 (a Cancel) comes back as it is.
for tool in $tools; do
    s=$(suffix "$tool")
    one=$window/one$s two=$window/two$s three=$window/three$s cancel=$window/cancel$s
    printf 'content' | tee "$one" "$two" "$three" >"$cancel"
    for manager in $managers; do
        launch "$manager" "$tool" "$one" "$two" "$three" || fail "$manager, $tool three files: the action failed"
        expect "$tool" "$manager, $tool three files" "$one" "$two" "$three"
        status=0
        launch "$manager" "$tool" "$one" "$cancel" "$three" || status=$?
        [ "$status" = 3 ] || fail "$manager, $tool: a Cancel at the second file ended with status $status, not 3"
        expect "$tool" "$manager, $tool Cancel at the second" "$one" "$cancel" "$three"
    done
done

# The desktop entries take the files opened together (%F): GIO starts one
# tool for all of them, in order.
for tool in $tools; do
    s=$(suffix "$tool")
    rm -f "$VAULTPAIR_TEST_RECORD"
    "$FM_LAUNCH" desktop "$prefix/share/applications/vaultpair-$tool.desktop" -- \
        "$window/one$s" "$window/two$s" "$window/three$s" || fail "the $tool desktop entry failed"
    { printf '%s\0' "$tool" "$window/one$s" "$window/two$s" "$window/three$s"; printf '\n'; } >"$scratch/want"
    cmp -s "$scratch/want" "$VAULTPAIR_TEST_RECORD" ||
        { tr "\0" "|" <"$VAULTPAIR_TEST_RECORD" >&2; fail "the $tool desktop entry did not start one tool for all three"; }
done

# The Nautilus and Caja scripts are offered for any selection: Decrypt
# leaves out what is not a container, and says so.
if [ "$HAVE_RESOURCE_FILES" = ON ]; then
    for manager in nautilus caja; do
        launch "$manager" decrypt "$window/one.txt.cs1" "$window/one.txt" "$window/two.txt.cs1" 2>"$scratch/err" ||
            fail "$manager Decrypt with a file that is not a container"
        expect decrypt "$manager Decrypt skips what is not a container" "$window/one.txt.cs1" "$window/two.txt.cs1"
        grep -q "skipped $window/one.txt: not a .cs1 or .cs2 container" "$scratch/err" || fail "$manager: the skip was not reported"
    done
fi

# Nothing selected in a folder that is not local: no tool, no error.
rm -f "$VAULTPAIR_TEST_RECORD"
(cd "$window" && env -u NAUTILUS_SCRIPT_SELECTED_FILE_PATHS "$actions/nautilus-encrypt") ||
    fail "Nautilus with nothing selected failed"
[ ! -e "$VAULTPAIR_TEST_RECORD" ] || fail "the tool ran with nothing selected"
echo "actions ok"
