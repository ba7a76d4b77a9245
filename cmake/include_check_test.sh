#!/bin/sh
# Checks include_check.py on a copy of the tree with faults planted in it,
# one at a time: a platform kit that includes the store's private header in
# angle brackets (a cycle through the store, against the layer order and
# its privacy), a lower kit that includes a higher one, a kit that reaches
# a lower kit's private header, and an offered header that includes a
# header its kit keeps to itself. Then on small trees of its own: a loop of
# three kits, two headers of one name, a layered tree, a kit with no place
# in the layer file, and wrong use.
#
#   include_check_test.sh PYTHON SCRIPT TOP OFFERED_HEADERS
set -eu
python=$1
script=$2
top=$3
offered=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/include-check.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

fail() {
	echo "FAIL: $*" >&2
	exit 1
}

# Runs the check on a tree; its output in $out, its status in $status.
check() {
	status=0
	out=$("$python" "$script" "$@" 2>&1) || status=$?
}

expect_line() {
	echo "$out" | grep -qxF -- "$1" || fail "no line \"$1\" in: $out"
}

# The tree as it is, sources only.
mkdir "$work/tree"
(cd "$top" && tar --exclude='./build*' --exclude='./.*' -cf - .) | tar -C "$work/tree" -xf -
check --offered "$offered" "$work/tree"
[ "$status" -eq 0 ] || fail "the tree as it is gave status $status: $out"

# planted FILE LINE EXPECTED...: the check of the copy with the line
# appended to the file fails, with each expected line among what it says.
# The file is put back after.
planted() {
	planted=$1
	line=$2
	shift 2
	printf '%s\n' "$line" >>"$work/tree/$planted"
	check --offered "$offered" "$work/tree"
	cp "$top/$planted" "$work/tree/$planted"
	[ "$status" -eq 1 ] || fail "$line in $planted gave status $status: $out"
	for expected in "$@"; do
		expect_line "$expected"
	done
}
only_one_fault() {
	[ "$(echo "$out" | wc -l)" -eq 1 ] || fail "more than one fault reported: $out"
}

planted platform/app/Message.cpp '#include <PrefsPrivate.h>' \
	"layer order: platform/app/Message.cpp includes prefs/PrefsPrivate.h, of prefs, in a layer above its own" \
	"private header: platform/app/Message.cpp includes prefs/PrefsPrivate.h, which prefs keeps to itself" \
	"include cycle between kits: platform/app -> prefs -> platform/app" \
	"  platform/app/Message.cpp includes prefs/PrefsPrivate.h"

# The eyes lie below the store: no cycle, but against the order.
planted eyes/Gaze.cpp '#include <libprefs.h>' \
	"layer order: eyes/Gaze.cpp includes prefs/libprefs.h, of prefs, in a layer above its own"
only_one_fault

# Below, but private: the flattened form is the app kit's own.
planted render/t3d.cpp '#include "MessageFormat.h"' \
	"private header: render/t3d.cpp includes platform/app/MessageFormat.h, which platform/app keeps to itself"
only_one_fault

# Looper.h is offered; its users would not find MessageFormat.h beside it.
planted platform/app/Looper.h '#include "MessageFormat.h"' \
	"private header: platform/app/Looper.h, which its kit offers, includes platform/app/MessageFormat.h, which it keeps to itself"
only_one_fault

# Tests look inside the kits.
printf '#include "span_runs.h"\n' >>"$work/tree/tests/render/CanvasTest.cpp"
check --offered "$offered" "$work/tree"
[ "$status" -eq 0 ] || fail "a test that includes a private header gave status $status: $out"

# Small trees of their own, each with a layer file.
layers() { # TREE LAYER...
	tree=$1
	shift
	mkdir -p "$tree"
	printf '%s\n' "$@" >"$tree/layers.txt"
}

# a -> b -> c -> a, through a header found by its name alone, one found by
# its path and one in angle brackets; in one layer, so the order is broken
# twice (c includes a, in a layer below, which is fine).
mkdir -p "$work/loop/a" "$work/loop/b" "$work/loop/c" "$work/loop/build/junk"
layers "$work/loop" "a" "b c"
printf '#include "B.h"\n' >"$work/loop/a/A.cpp"
printf '#include "c/C.h"\n' >"$work/loop/b/B.h"
printf '#include <A.h>\n#include <stdio.h>\n' >"$work/loop/c/C.h"
printf '' >"$work/loop/a/A.h"
# Build trees are not the tree's sources.
printf '#include "A.h"\n' >"$work/loop/build/junk/J.h"
check --layers "$work/loop/layers.txt" "$work/loop"
[ "$status" -eq 1 ] || fail "a loop of three kits gave status $status: $out"
expect_line "include cycle between kits: a -> b -> c -> a"
expect_line "  c/C.h includes a/A.h"
expect_line "layer order: a/A.cpp includes b/B.h, of b, in a layer above its own"
expect_line "layer order: b/B.h includes c/C.h, of c, in its own layer"

# The same name in two kits: an includer finds the one nearest to it, so
# x/X.cpp depends on x/sub and not on y, which depends on x. A header in
# angle brackets is not looked for beside the includer: y's <X.h> is x's.
mkdir -p "$work/near/x/sub" "$work/near/y"
layers "$work/near" "x" "x/sub" "y"
printf '#include "Common.h"\n' >"$work/near/x/X.cpp"
printf '' >"$work/near/x/X.h"
printf '' >"$work/near/x/sub/Common.h"
printf '#include <X.h>\n' >"$work/near/y/Common.h"
check --layers "$work/near/layers.txt" --graph "$work/near"
[ "$status" -eq 1 ] || fail "x including x/sub above it gave status $status: $out"
expect_line "x -> x/sub"
expect_line "y -> x"
expect_line "layer order: x/X.cpp includes x/sub/Common.h, of x/sub, in a layer above its own"

# A layered tree passes and lists its dependencies with --graph; a pattern
# places the folders below it.
mkdir -p "$work/layers/top/one" "$work/layers/bottom"
layers "$work/layers" "bottom" "top/*"
printf '#include <Bottom.h>\n' >"$work/layers/top/one/Top.cpp"
printf '' >"$work/layers/bottom/Bottom.h"
check --layers "$work/layers/layers.txt" --graph "$work/layers"
[ "$status" -eq 0 ] || fail "a layered tree gave status $status: $out"
expect_line "top/one -> bottom"

# A kit that the layer file does not place.
mkdir -p "$work/layers/elsewhere"
printf '' >"$work/layers/elsewhere/E.h"
check --layers "$work/layers/layers.txt" "$work/layers"
[ "$status" -eq 1 ] || fail "an unplaced kit gave status $status: $out"
expect_line "kit elsewhere has no place in the layer file"

# Wrong use.
check "$work/none"
[ "$status" -eq 2 ] || fail "a missing folder gave status $status"
check --layers "$work/layers/none.txt" "$work/layers"
[ "$status" -eq 2 ] || fail "a missing layer file gave status $status"
check --offered "$work/layers/layers.txt" "$work/layers"
[ "$status" -eq 2 ] || fail "a tree without cmake/layers.txt gave status $status"
echo "include_check.py: all cases pass"
