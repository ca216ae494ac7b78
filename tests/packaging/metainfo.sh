#!/bin/sh
# The AppStream metadata that software centres read: valid by appstreamcli's
# strictest checks, in every language of the catalogues, naming files that
# the install holds, and kept whole by appstream's own compose step, which
# is what a distribution runs to make the catalogue that GNOME Software and
# Discover show.
. "$(dirname "$0")/lib.sh"
command -v appstreamcli >/dev/null || skip "appstreamcli is not installed (package appstream)"
private_session

prefix=$scratch/tree/usr
install_into "$prefix"
set -- "$prefix"/share/metainfo/*.metainfo.xml
[ $# = 1 ] && [ -f "$1" ] || fail "not one metainfo file in share/metainfo: $*"
metainfo=$1
id=$(basename "$metainfo" .metainfo.xml)
[ "$(xmllint --xpath 'string(/component/id)' "$metainfo")" = "$id" ] || fail "the file is not named after its id"

# Errors and warnings fail validate; pedantic hints and infos are printed.
# The one info allowed is about the placeholder id, see packaging/README.md.
appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$scratch/validate" 2>&1 ||
    { cat "$scratch/validate" >&2; fail "appstreamcli validate --pedantic"; }
if grep -E '^[EWIP]: ' "$scratch/validate" | grep -v ' cid-maybe-not-rdns ' >&2; then
    fail "appstreamcli validate --pedantic has more to say"
fi

# Both container types, both launchables, and the warning about the cipher.
for type in application/x-CipherSaber-1 application/x-CipherSaber-2; do
    [ "$(xmllint --xpath "count(/component/provides/mediatype[text()='$type'])" "$metainfo")" = 1 ] ||
        fail "does not provide $type"
done
for tool in encrypt decrypt; do
    [ "$(xmllint --xpath "count(/component/launchable[text()='vaultpair-$tool.desktop'])" "$metainfo")" = 1 ] ||
        fail "no launchable vaultpair-$tool.desktop"
    [ -f "$prefix/share/applications/vaultpair-$tool.desktop" ] || fail "the launchable vaultpair-$tool.desktop is not installed"
done
icon=$(xmllint --xpath 'string(/component/icon[@type="stock"])' "$metainfo")
[ -f "$prefix/share/icons/hicolor/128x128/apps/$icon.png" ] || fail "the icon $icon is not installed"
xmllint --xpath 'string(/component/description)' "$metainfo" | grep -q 'not for secrets that matter' ||
    fail "the description does not say what CipherSaber-1 is not for"

# Every catalogue's language, for every text.
texts=$(xmllint --xpath 'count(/component/summary[not(@xml:lang)] | /component/description/p[not(@xml:lang)])' "$metainfo")
for language in $LANGUAGES; do
    found=$(xmllint --xpath "count(/component/summary[@xml:lang='$language'] | /component/description/p[@xml:lang='$language'])" "$metainfo")
    [ "$found" = "$texts" ] || fail "$language: $found of $texts texts translated"
done

# A distribution's compose step keeps the component, with its icon cached.
compose=/usr/libexec/appstreamcli-compose
if [ ! -x "$compose" ]; then
    echo "appstreamcli compose not installed (package appstream-compose): not run"
    echo "metainfo ok"
    exit 0
fi
appstreamcli compose --no-net --no-color --print-report=full --origin=vaultpair \
    --result-root="$scratch/out" "$scratch/tree" >"$scratch/compose" 2>&1 ||
    { cat "$scratch/compose" >&2; fail "appstreamcli compose"; }
if grep -E '^ *[EW]: ' "$scratch/compose" >&2; then fail "appstreamcli compose reports problems"; fi
catalog=$scratch/out/usr/share/swcatalog/xml/vaultpair.xml.gz
[ -f "$catalog" ] || { cat "$scratch/compose" >&2; fail "compose wrote no catalogue"; }
gzip -dc "$catalog" >"$scratch/catalog.xml"
component="/components/component[id='$id']"
[ "$(xmllint --xpath "string($component/@type)" "$scratch/catalog.xml")" = addon ] ||
    fail "the catalogue has no add-on $id"
[ "$(xmllint --xpath "count($component/extends[text()='org.gnome.Nautilus'])" "$scratch/catalog.xml")" = 1 ] ||
    fail "the catalogue's component does not extend Nautilus"
[ "$(xmllint --xpath "count($component/icon[@type='cached'])" "$scratch/catalog.xml")" -ge 1 ] ||
    fail "compose cached no icon"
echo "metainfo ok"
