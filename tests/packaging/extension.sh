#!/bin/sh
# The Nautilus and Caja extensions, loaded with the real extension libraries
# as each file manager loads them: which items each selection gets, their
# labels in another language, and that choosing one starts the tool once
# with the whole selection as its arguments.
. "$(dirname "$0")/lib.sh"
private_session
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

prefix=$scratch/prefix
install_into "$prefix"
# Stand-ins for the tools that write down their arguments, one per line-free record.
for tool in encrypt decrypt; do
    cat >"$prefix/bin/$tool" <<STANDIN
#!/bin/sh
for arg; do printf '%s\\0' "\$arg"; done >"$scratch/$tool.args.new"
mv "$scratch/$tool.args.new" "$scratch/$tool.args"
STANDIN
    chmod 755 "$prefix/bin/$tool"
done

files=$scratch/files
mkdir -p "$files/folder" "$files/folder.cs1"
printf 'plain' >"$files/notes.txt"
printf '0123456789x' >"$files/a b.cs1"
printf '0123456789x' >"$files/LOUD.CS2"
printf '0123456789x' >"$files/-dash.cs1"
printf '0123456789x' >"$files/line
break.cs1"

probe_for() {  # probe_for MANAGER: the probe that loads its extension
    case $1 in nautilus) echo "$NAUTILUS_PROBE" ;; caja) echo "$CAJA_PROBE" ;; esac
}
items() {  # items MANAGER FILE...: the item names offered, space-separated
    it_manager=$1
    shift
    it_module=$(find "$prefix" -name "libvaultpair-$it_manager.so")
    "$(probe_for "$it_manager")" "$it_module" -- "$@" >"$scratch/items" || fail "$it_manager: the probe failed"
    cut -f1 "$scratch/items" | tr '\n' ' ' | sed 's/ $//'
}

both="VaultPair::encrypt VaultPair::decrypt"
for manager in nautilus caja; do
    # selection|items
    while IFS='|' read -r selection expected; do
        # shellcheck disable=SC2086 # the selection is a list of names without spaces
        got=$(cd "$files" && items "$manager" $selection)
        [ "$got" = "$expected" ] || fail "$manager, selection '$selection': items '$got', wanted '$expected'"
    done <<CASES
notes.txt|VaultPair::encrypt
folder|VaultPair::encrypt
folder.cs1|VaultPair::encrypt
LOUD.CS2|$both
-dash.cs1 LOUD.CS2|$both
notes.txt LOUD.CS2|VaultPair::encrypt
folder LOUD.CS2|VaultPair::encrypt
|
CASES
    items "$manager" "$files/notes.txt" >/dev/null
    grep -q "^VaultPair::encrypt	Encrypt…	vaultpair-encrypt$" "$scratch/items" ||
        fail "$manager: the encrypt item's label or icon: $(cat "$scratch/items")"

    # In the user's language, from the package's own catalogues.
    module=$(find "$prefix" -name "libvaultpair-$manager.so")
    probe=$(probe_for "$manager")
    LANG=de_DE.UTF-8 "$probe" "$module" -- "$files/LOUD.CS2" >"$scratch/items" || fail "$manager: probe in German"
    grep -q "	Verschlüsseln…	" "$scratch/items" && grep -q "	Entschlüsseln…	" "$scratch/items" ||
        fail "$manager: the items are not in German: $(cat "$scratch/items")"

    # One run of the tool for the whole selection, the names as they are.
    for tool in encrypt decrypt; do
        rm -f "$scratch/$tool.args"
        "$probe" "$module" --activate "VaultPair::$tool" -- "$files/a b.cs1" "$files/-dash.cs1" \
            "$files/line
break.cs1" >/dev/null || fail "$manager: activating $tool"
        # The tool is started, not waited for.
        n=0
        while [ ! -e "$scratch/$tool.args" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
        [ -e "$scratch/$tool.args" ] || fail "$manager: $tool was not started"
        printf '%s\0' "$files/a b.cs1" "$files/-dash.cs1" "$files/line
break.cs1" >"$scratch/wanted"
        cmp -s "$scratch/$tool.args" "$scratch/wanted" ||
            fail "$manager: $tool got $(tr '\0' '|' <"$scratch/$tool.args")"
    done
done
echo "extension ok"
