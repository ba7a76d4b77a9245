#!/bin/sh
# Installs the build into a temporary prefix, then checks what a client
# gets there: the platform's headers installed are exactly its public ones,
# every installed header compiles alone with nothing but -I on the installed
# folder, a CMake client finds the package, builds and runs, and a C client
# of the store builds with what pkg-config's vistrel-prefs gives and runs.
#
#   check_install.sh BUILD_DIR PLATFORM_SOURCE_DIR CLIENT_DIR CXX CC FLAGS PUBLIC_HEADER...
set -eu
build=$1
platform=$2
client=$3
cxx=$4
cc=$5
flags=$6
shift 6

work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0
fail() {
	echo "FAIL: $*" >&2
	status=1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
includes=$work/prefix/include/vistrel
[ -d "$includes" ] || { echo "FAIL: no $includes" >&2; exit 1; }

# The platform's headers that are not public must not be installed.
public=" "
for header in "$@"; do
	public="$public$(basename "$header") "
done
for header in $(cd "$platform" && find . -name '*.h' | sort); do
	name=$(basename "$header")
	case "$public" in
	*" $name "*) [ -f "$includes/$name" ] || fail "public header $name is not installed" ;;
	*) [ ! -e "$includes/$name" ] || fail "private header ${header#./} is installed" ;;
	esac
done

# Each installed header alone, as the first thing a client includes.
count=0
for header in "$includes"/*.h; do
	name=$(basename "$header")
	count=$((count + 1))
	if ! printf '#include <%s>\n' "$name" \
		| "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$includes" -x c++ - \
			>"$work/compile.log" 2>&1; then
		fail "$name does not compile alone:"
		sed 's/^/  /' "$work/compile.log" >&2
	fi
done
echo "$count installed headers compile alone"

# A CMake client of the package.
if ! cmake -S "$client" -B "$work/client" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
	-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >"$work/client.log" 2>&1 \
	|| ! cmake --build "$work/client" >>"$work/client.log" 2>&1; then
	fail "the find_package(Vistrel) client does not build:"
	sed 's/^/  /' "$work/client.log" >&2
	exit 1
fi
"$work/client/package-client" || fail "the client failed"

# A C client of the store, with the flags of the installed pkg-config module
# alone, storing into a home of its own.
if command -v pkg-config >/dev/null 2>&1; then
	module=$(PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR="$(dirname "$(find "$work/prefix" -name vistrel-prefs.pc)")" \
		pkg-config --cflags --libs vistrel-prefs)
	# shellcheck disable=SC2086 # the module's flags are words
	if ! "$cc" -std=c11 -Wall -Wextra -Werror $flags -o "$work/prefs-client" \
		"$client/prefs_client.c" $module >"$work/prefs-client.log" 2>&1; then
		fail "the pkg-config client does not build with \"$module\":"
		sed 's/^/  /' "$work/prefs-client.log" >&2
	elif ! env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LIBRARY_PATH= \
		"$work/prefs-client" >"$work/prefs-client.out" 2>&1; then
		fail "the pkg-config client failed: $(cat "$work/prefs-client.out")"
	else
		cat "$work/prefs-client.out"
	fi
else
	echo "pkg-config is not installed: the C client was not built"
fi
exit $status
