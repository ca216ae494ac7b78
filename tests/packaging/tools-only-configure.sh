#!/bin/sh
# The tools alone configure without GoogleTest, as on a fresh machine:
# find_package(GTest) is switched off, which is fatal wherever the tools'
# configure would still ask for it. The same configure with the tests on
# must fail, which shows the switch works.
. "$(dirname "$0")/lib.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
no_gtest="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DGTest_DIR=/nonexistent"

# shellcheck disable=SC2086
cmake -S "$source_dir" -B "$scratch/tools" -DVAULTPAIR_BUILD_TESTS=OFF $no_gtest >"$scratch/tools.log" 2>&1 ||
    { cat "$scratch/tools.log" >&2; fail "the tools-only configure needs GoogleTest"; }
[ ! -d "$scratch/tools/tests" ] || fail "the tools-only configure set up the tests"

# shellcheck disable=SC2086
if cmake -S "$source_dir" -B "$scratch/all" -DVAULTPAIR_BUILD_TESTS=ON $no_gtest >"$scratch/all.log" 2>&1; then
    fail "a configure with the tests succeeded without GoogleTest: the check proves nothing"
fi
grep -Eq "GTest|GoogleTest" "$scratch/all.log" || { cat "$scratch/all.log" >&2; fail "the configure with tests failed, but not over GoogleTest"; }
echo "tools-only configure ok"
