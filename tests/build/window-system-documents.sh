#!/bin/sh
# The manual pages (English and German) and the README list exactly the
# window systems of the tools' table, in its order, each with its help words
# in the page's language.
#   window-system-documents.sh TABLE_PROGRAM SOURCE_DIR LOCALEDIR
set -eu
table=$1
source_dir=$2
localedir=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vaultpair-window-docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

# NAME<TAB>HELP, one window system a line, in the language LANG names.
rows() {
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" VAULTPAIR_LOCALEDIR="$localedir" "$table" |
        awk -F '\t' '{ print $1 "\t" $4 }'
}
rows C.UTF-8 >"$scratch/en"
rows de_DE.UTF-8 >"$scratch/de"
[ -s "$scratch/en" ] || { echo "FAIL: the table printed nothing" >&2; exit 1; }
if cmp -s "$scratch/en" "$scratch/de"; then
    echo "FAIL: the German help words are the English ones (no catalogue in $localedir?)" >&2
    exit 1
fi

# The list under VAULTPAIR_WINDOW_SYSTEM in a manual page: ".B NAME" and
# the line after it, up to the end of the list.
page_rows() {
    awk '/^\.B VAULTPAIR_WINDOW_SYSTEM$/ { inside = 1; next }
         inside && /^\.RE/ { exit }
         inside && name != "" { print name "\t" $0; name = "" }
         inside && /^\.B / { name = substr($0, 4) }' "$1"
}

compare() {  # compare WHAT EXPECTED FOUND
    if ! cmp -s "$2" "$3"; then
        echo "FAIL: $1 does not list the window systems of the table (- table, + document):" >&2
        diff "$2" "$3" >&2 || true
        failed=1
    fi
}

for tool in encrypt decrypt; do
    page_rows "$source_dir/packaging/man/$tool.1" >"$scratch/found"
    compare "packaging/man/$tool.1" "$scratch/en" "$scratch/found"
    page_rows "$source_dir/packaging/man/de/$tool.1" >"$scratch/found"
    compare "packaging/man/de/$tool.1" "$scratch/de" "$scratch/found"
done

# The README's table: "| `NAME` | HELP |".
# The backquotes are the README's own, not the shell's.
# shellcheck disable=SC2016
sed -n 's/^| `\([a-z]*\)` | \(.*\) |$/\1\t\2/p' "$source_dir/README.md" >"$scratch/found"
compare README.md "$scratch/en" "$scratch/found"

[ "$failed" = 0 ] || exit 1
echo "window-system documents ok"
