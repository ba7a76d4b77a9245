#!/bin/sh
# Checks include_cycles.py on small trees of its own: one whose kits include
# each other in a loop through a third, one where two headers share a name
# in different kits, and one without a cycle.
#
#   include_cycles_test.sh PYTHON SCRIPT
set -eu
python=$1
script=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/include-cycles.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

fail() {
	echo "FAIL: $*" >&2
	exit 1
}

# a -> b -> c -> a, through a header found by its name alone and one found
# by its path.
mkdir -p "$work/loop/a" "$work/loop/b" "$work/loop/c" "$work/loop/build/junk"
printf '#include "B.h"\n' >"$work/loop/a/A.cpp"
printf '#include "c/C.h"\n' >"$work/loop/b/B.h"
printf '#include "A.h"\n#include <stdio.h>\n' >"$work/loop/c/C.h"
printf '' >"$work/loop/a/A.h"
# Build trees are not the tree's sources.
printf '#include "A.h"\n' >"$work/loop/build/junk/J.h"
status=0
out=$("$python" "$script" "$work/loop") || status=$?
[ "$status" -eq 1 ] || fail "a loop of three kits gave status $status: $out"
echo "$out" | grep -q "include cycle between kits: a -> b -> c -> a" \
	|| fail "the loop is not named: $out"
echo "$out" | grep -q "c/C.h includes a/A.h" || fail "the closing include is not named: $out"

# The same name in two kits: an includer finds the one nearest to it, so
# x/X.cpp depends on x/sub and not on y, which depends on x.
mkdir -p "$work/near/x/sub" "$work/near/y"
printf '#include "Common.h"\n' >"$work/near/x/X.cpp"
printf '' >"$work/near/x/X.h"
printf '' >"$work/near/x/sub/Common.h"
printf '#include "X.h"\n' >"$work/near/y/Common.h"
out=$("$python" "$script" "$work/near") || fail "a tree without a loop failed: $out"

# A layered tree passes and lists its dependencies with --graph.
mkdir -p "$work/layers/top" "$work/layers/bottom"
printf '#include "Bottom.h"\n' >"$work/layers/top/Top.cpp"
printf '' >"$work/layers/bottom/Bottom.h"
out=$("$python" "$script" --graph "$work/layers") || fail "a layered tree failed: $out"
echo "$out" | grep -q "^top -> bottom$" || fail "the graph lacks top -> bottom: $out"

# Wrong use.
status=0
"$python" "$script" "$work/none" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing folder gave status $status"
echo "include_cycles.py: all cases pass"
