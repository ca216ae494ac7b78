#!/bin/sh
# vaultpair-install-actions sets up the per-user actions, leaves files that
# are not its own alone, removes only what it installed, and merges the
# Thunar actions into uca.xml only when asked, keeping the user's file.
. "$(dirname "$0")/lib.sh"
private_session
# The English names, whatever the runner's language.
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

prefix=$scratch/prefix
install_into "$prefix"
command=$prefix/bin/vaultpair-install-actions

# Where the package's extensions are installed, Nautilus and Caja have the
# actions in their own menus: no scripts for them, and ours from an earlier
# install go; the other file managers get theirs.
# The command names them only where their file manager reads them, which
# this prefix is not: a copy of it names the ones installed here.
nautilus_extension=$(find "$prefix" -name libvaultpair-nautilus.so)
caja_extension=$(find "$prefix" -name libvaultpair-caja.so)
[ -n "$nautilus_extension" ] && [ -n "$caja_extension" ] || fail "the extensions are not installed"
grep -qx "nautilus_extension=''" "$command" && grep -qx "caja_extension=''" "$command" ||
    fail "vaultpair-install-actions names extensions that no file manager reads"
sed -e "s|^nautilus_extension=.*|nautilus_extension='$nautilus_extension'|" \
    -e "s|^caja_extension=.*|caja_extension='$caja_extension'|" "$command" >"$scratch/beside-extensions"
mkdir -p "$XDG_DATA_HOME/nautilus/scripts"
cp "$prefix/share/vaultpair/actions/nautilus-encrypt" "$XDG_DATA_HOME/nautilus/scripts/Encrypt with passphrase"
sh "$scratch/beside-extensions" >"$scratch/out" 2>&1 || { cat "$scratch/out" >&2; fail "install beside the extensions"; }
[ ! -e "$XDG_DATA_HOME/nautilus/scripts/Encrypt with passphrase" ] || fail "an earlier Nautilus script was left"
[ -z "$(ls -A "$XDG_DATA_HOME/nautilus/scripts")" ] || fail "Nautilus scripts beside its extension"
[ ! -e "$XDG_CONFIG_HOME/caja/scripts" ] || [ -z "$(ls -A "$XDG_CONFIG_HOME/caja/scripts")" ] ||
    fail "Caja scripts beside its extension"
for manager in Nautilus Caja; do
    grep -q "^$manager: the actions are in its own menu; no script installed" "$scratch/out" ||
        { cat "$scratch/out" >&2; fail "not said why $manager gets no scripts"; }
done
[ -f "$XDG_DATA_HOME/nemo/actions/vaultpair-encrypt.nemo_action" ] || fail "no Nemo action beside the extensions"
sh "$scratch/beside-extensions" --remove >/dev/null || fail "--remove beside the extensions"

# A Nautilus script of the user's own that happens to share a name with ours.
mkdir -p "$XDG_DATA_HOME/nautilus/scripts"
printf '#!/bin/sh\necho mine\n' >"$XDG_DATA_HOME/nautilus/scripts/Decrypt"
"$command" >"$scratch/out" 2>&1 || { cat "$scratch/out" >&2; fail "install"; }

tools=encrypt
[ "$HAVE_RESOURCE_FILES" = ON ] && tools="encrypt decrypt"
check_installed() {  # check_installed FILE MODE
    [ -f "$1" ] || fail "not installed: $1"
    [ "$(stat -c %a "$1")" = "$2" ] || fail "$1 has mode $(stat -c %a "$1"), wants $2"
}
check_installed "$XDG_DATA_HOME/nautilus/scripts/Encrypt with passphrase" 755
check_installed "$XDG_CONFIG_HOME/caja/scripts/Encrypt with passphrase" 755
check_installed "$XDG_CONFIG_HOME/caja/scripts/Decrypt" 755
for tool in $tools; do
    check_installed "$XDG_DATA_HOME/nemo/actions/vaultpair-$tool.nemo_action" 644
    check_installed "$XDG_DATA_HOME/kio/servicemenus/vaultpair-$tool.desktop" 755
done
grep -q 'echo mine' "$XDG_DATA_HOME/nautilus/scripts/Decrypt" || fail "the user's own Decrypt script was overwritten"
grep -q "skipped $XDG_DATA_HOME/nautilus/scripts/Decrypt" "$scratch/out" || fail "the skipped file was not reported"
[ ! -e "$XDG_CONFIG_HOME/Thunar" ] || fail "Thunar's settings were touched without --merge-thunar"

# Running again is harmless; --remove takes away only what it installed.
"$command" >/dev/null 2>&1 || fail "second install"
"$command" --remove >/dev/null || fail "--remove"
[ ! -e "$XDG_DATA_HOME/nautilus/scripts/Encrypt with passphrase" ] || fail "--remove left the Nautilus script"
[ ! -e "$XDG_DATA_HOME/nemo/actions/vaultpair-encrypt.nemo_action" ] || fail "--remove left the Nemo action"
grep -q 'echo mine' "$XDG_DATA_HOME/nautilus/scripts/Decrypt" || fail "--remove took the user's own script"

# Thunar: printed on request, merged only with --merge-thunar.
"$command" --print-thunar >"$scratch/printed" || fail "--print-thunar"
cmp -s "$scratch/printed" "$prefix/share/vaultpair/actions/thunar-uca.xml" || fail "--print-thunar output"

uca=$XDG_CONFIG_HOME/Thunar/uca.xml
# No uca.xml yet: one is created with our actions.
"$command" --merge-thunar >/dev/null || fail "--merge-thunar without uca.xml"
xmllint --noout "$uca" || fail "the created uca.xml does not parse"
[ "$(xmllint --xpath 'count(//action)' "$uca")" = 2 ] || fail "the created uca.xml lacks our two actions"
rm -rf "$XDG_CONFIG_HOME/Thunar"

# The user's own uca.xml: kept whole, backed up, our actions added once.
mkdir -p "$XDG_CONFIG_HOME/Thunar"
cat >"$uca" <<'UCA'
<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1234-5</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>Example for a custom action &lt;actions&gt;</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
</actions>
UCA
cp "$uca" "$scratch/original-uca.xml"
"$command" --merge-thunar >/dev/null || fail "--merge-thunar"
xmllint --noout "$uca" || fail "the merged uca.xml does not parse"
[ "$(xmllint --xpath 'count(//action)' "$uca")" = 3 ] || fail "the merged uca.xml should hold 3 actions"
[ "$(xmllint --xpath 'string(//action[1]/unique-id)' "$uca")" = 1234-5 ] || fail "the user's action moved or went"
[ "$(xmllint --xpath 'string(//action[unique-id="vaultpair-encrypt"]/name)' "$uca")" = "Encrypt with passphrase" ] ||
    fail "our action is missing"
cmp -s "$uca.before-vaultpair" "$scratch/original-uca.xml" || fail "no exact backup of the user's uca.xml"
cp "$uca" "$scratch/merged"
"$command" --merge-thunar >/dev/null || fail "second --merge-thunar"
cmp -s "$uca" "$scratch/merged" || fail "a second merge changed uca.xml"
# --remove takes out what the merge added, and only that.
"$command" --remove >/dev/null || fail "--remove after --merge-thunar"
cmp -s "$uca" "$scratch/original-uca.xml" || { diff "$scratch/original-uca.xml" "$uca" >&2; fail "--remove did not give back the user's uca.xml"; }
cmp -s "$uca.before-vaultpair-removal" "$scratch/merged" || fail "no exact backup before the removal"
"$command" --remove >/dev/null || fail "a second --remove"
cmp -s "$uca" "$scratch/original-uca.xml" || fail "a second --remove changed uca.xml"

# A uca.xml we cannot understand is left exactly as it is.
printf 'not xml at all\n' >"$uca"
if "$command" --merge-thunar >/dev/null 2>&1; then fail "--merge-thunar accepted a broken uca.xml"; fi
[ "$(cat "$uca")" = "not xml at all" ] || fail "a broken uca.xml was changed"

if "$command" --bogus >/dev/null 2>&1; then fail "an unknown option was accepted"; fi

# The scripts are named in the user's language; installing in another one
# replaces ours, and --remove takes ours whatever their language.
scripts=$XDG_DATA_HOME/nautilus/scripts
german() { env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 "$@"; }
"$command" >/dev/null 2>&1 || fail "install in English"
german "$command" >"$scratch/german" 2>&1 || fail "install in German"
# It says so in German too.
grep -q "^$scripts/Mit Passphrase verschlüsseln installiert$" "$scratch/german" ||
    { cat "$scratch/german" >&2; fail "the German install does not say what it installed in German"; }
if grep -q 'installed\|removed\|skipped' "$scratch/german"; then cat "$scratch/german" >&2; fail "English in a German install"; fi
if german "$command" --bogus >"$scratch/german" 2>&1; then fail "an unknown option was accepted in German"; fi
if ! grep -q '^Aufruf: vaultpair-install-actions' "$scratch/german" || ! grep -q 'Sicherungskopie' "$scratch/german"; then
    cat "$scratch/german" >&2
    fail "the usage is not in German"
fi
check_installed "$scripts/Mit Passphrase verschlüsseln" 755
check_installed "$XDG_CONFIG_HOME/caja/scripts/Entschlüsseln" 755
[ ! -e "$scripts/Encrypt with passphrase" ] || fail "the English script stayed beside the German one"
grep -q 'echo mine' "$scripts/Decrypt" || fail "a German install took the user's own Decrypt script"
"$command" --remove >/dev/null || fail "--remove in English after a German install"
[ ! -e "$scripts/Mit Passphrase verschlüsseln" ] || fail "--remove left the German script"
[ ! -e "$XDG_CONFIG_HOME/caja/scripts/Entschlüsseln" ] || fail "--remove left the German Caja script"
grep -q 'echo mine' "$scripts/Decrypt" || fail "--remove took the user's own script"
echo "install-actions ok"
