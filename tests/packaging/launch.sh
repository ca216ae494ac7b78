#!/bin/sh
# How the installed tools meet a command line: without a file they say how
# to use them and end with status 2 at once (nothing could hand them a file
# later); --help lists the exit statuses; several files are one run.
. "$(dirname "$0")/lib.sh"
[ "$HAVE_TOOLS" = ON ] || skip "the tools are not built"
private_session

prefix=$scratch/prefix
install_into "$prefix"
for tool in encrypt decrypt; do
    status=0
    # The guard only ends a tool that waits; it is no part of the check.
    timeout 60 "$prefix/bin/$tool" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" = 2 ] || fail "$tool without a file: status $status, not 2"
    [ ! -s "$scratch/out" ] || fail "$tool without a file wrote to standard output"
    grep -q "^$tool: no file given" "$scratch/err" || fail "$tool without a file: no message"
    grep -q "^Usage: $tool \[OPTION\]\.\.\. FILE\.\.\." "$scratch/err" || fail "$tool without a file: no usage"

    "$prefix/bin/$tool" --help >"$scratch/help" || fail "$tool --help failed"
    for code in "0 " "1 " "2 " "3 " "128+N"; do
        grep -q "^  $code" "$scratch/help" || fail "$tool --help does not list exit status $code"
    done
    grep -q "RC4" "$scratch/help" || fail "$tool --help does not warn about RC4"

    # Two files: both are the run's, and nobody can be asked for either. Bytes
    # that are not text, as a container holds, so that decrypt asks at once.
    printf '0123456789ÿþ' >"$scratch/a.cs1"
    printf '0123456789ÿþ' >"$scratch/b.cs1"
    status=0
    VAULTPAIR_WINDOW_SYSTEM=none timeout 60 "$prefix/bin/$tool" "$scratch/a.cs1" "$scratch/b.cs1" \
        </dev/null 2>"$scratch/err" || status=$?
    [ "$status" = 1 ] || fail "$tool with nobody to ask: status $status, not 1"
    grep -q "^$tool: no display or terminal to ask for the passphrase" "$scratch/err" ||
        { cat "$scratch/err" >&2; fail "$tool did not say that nobody can be asked"; }
    [ "$(grep -c "no display or terminal" "$scratch/err")" = 1 ] ||
        { cat "$scratch/err" >&2; fail "$tool did not say once that nobody can be asked"; }
done
echo "launch ok"
