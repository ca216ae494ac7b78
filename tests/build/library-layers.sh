#!/bin/sh
# The libraries point one way: the target graph has no cycle, and the
# Interface Kit's core links none of the window systems built on it: those of
# the tools' table (TABLE_PROGRAM prints it). That no tool links a module is
# read from the built tools (tests/tools/tool-libraries.sh): the graph also
# holds the edges that only make a module be built beside its host.
#   library-layers.sh SOURCE_DIR SCRATCH_PARENT TABLE_PROGRAM
set -eu
source_dir=$1
table=$3
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vaultpair-layers.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake -S "$source_dir" -B "$scratch/tree" --graphviz="$scratch/graph.dot" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configure"; }
# Every edge line ends with a comment naming both ends: "// from -> to".
sed -n 's#.*// \(.*\) -> \(.*\)$#\1 \2#p' "$scratch/graph.dot" >"$scratch/edges"
[ -s "$scratch/edges" ] || fail "the graph has no edges"
tsort "$scratch/edges" >/dev/null 2>"$scratch/tsort.log" || { cat "$scratch/tsort.log" >&2; fail "the library graph has a cycle"; }

# What the core links, directly or through others.
reach() {
    awk -v start="$1" '{ next_of[$1] = next_of[$1] " " $2 }
        END {
            todo[start] = 1
            while (length(todo) > 0) {
                for (n in todo) break
                delete todo[n]
                split(next_of[n], out, " ")
                for (i in out) if (!(out[i] in seen)) { seen[out[i]] = 1; todo[out[i]] = 1; print out[i] }
            }
        }' "$scratch/edges"
}
# Each window system's library: a module's target is named after its file;
# a built-in one is platform_interface_NAME, "none" is the core's own.
"$table" | awk -F '\t' '$2 != "built-in" { sub(/\.so$/, "", $2); print "module " $2 }
                        $2 == "built-in" && $1 != "none" { print "builtin platform_interface_" $1 }' \
    >"$scratch/window-systems"
grep -q '^module vaultpair-gtk$' "$scratch/window-systems" || fail "the table names no GTK module"
grep -q '^builtin platform_interface_terminal$' "$scratch/window-systems" || fail "the table has no terminal"
reach platform_interface >"$scratch/core-links"
grep -q '^platform_app$' "$scratch/core-links" || fail "the graph does not show what the core links"
while read -r _ target; do
    if grep -qx "$target" "$scratch/core-links"; then fail "the interface core links the window system $target"; fi
done <"$scratch/window-systems"
if grep -E '^(platform_interface_(frontend|choice)|VaultPair::Fltk|X11::X11)$' "$scratch/core-links"; then
    fail "the interface core links a window system (above)"
fi
echo "library layers ok"
