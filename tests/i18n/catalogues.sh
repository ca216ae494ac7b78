#!/bin/sh
# Every catalogue named in LINGUAS translates every message of the template
# the build made from the sources, with the same values (%s, %d, ...) and
# plural forms: merged with the template, nothing is left untranslated or
# fuzzy, and msgfmt --check passes.
#   catalogues.sh TEMPLATE PO_FOLDER
set -eu
pot=$1
po_folder=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-catalogues.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

[ -s "$pot" ] || { echo "FAIL: no template at $pot" >&2; exit 1; }
failed=0
languages=$(grep -v '^#' "$po_folder/LINGUAS")
[ -n "$languages" ] || { echo "FAIL: LINGUAS names no language" >&2; exit 1; }
for language in $languages; do
    po=$po_folder/$language.po
    merged=$scratch/$language.po
    if [ ! -f "$po" ]; then
        echo "FAIL: LINGUAS names $language, but there is no $po" >&2
        failed=1
        continue
    fi
    # The template's flags (c-format) come along, so the formats are checked
    # against the sources as they are now.
    msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$merged" "$po" "$pot"
    if ! msgfmt --check -o /dev/null "$merged" 2>"$scratch/check"; then
        echo "FAIL: $language.po breaks a message:" >&2
        cat "$scratch/check" >&2
        failed=1
    fi
    for kind in --untranslated --only-fuzzy; do
        msgattrib "$kind" --no-obsolete --no-wrap "$merged" | grep '^msgid ' | grep -v '^msgid ""$' \
            >"$scratch/missing" || true
        if [ -s "$scratch/missing" ]; then
            echo "FAIL: $language.po lacks a translation ($kind) of:" >&2
            cat "$scratch/missing" >&2
            failed=1
        fi
    done
done
[ "$failed" -eq 0 ] && echo "catalogues complete: $(echo "$languages" | tr '\n' ' ')"
exit "$failed"
