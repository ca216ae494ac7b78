#!/bin/sh
# The libraries point one way: the target graph has no cycle, and the
# Interface Kit's core links none of the window systems built on it.
#   library-layers.sh SOURCE_DIR SCRATCH_PARENT
set -eu
source_dir=$1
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
reach platform_interface >"$scratch/core-links"
grep -q '^platform_app$' "$scratch/core-links" || fail "the graph does not show what the core links"
if grep -E '^(platform_interface_(fltk|terminal|scripted|frontend|choice.*)|vaultpair-.*|VaultPair::Fltk|X11::X11)$' "$scratch/core-links"; then
    fail "the interface core links a window system (above)"
fi
echo "library layers ok"
