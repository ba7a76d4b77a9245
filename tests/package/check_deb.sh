#!/bin/sh
# Builds the Debian package of the tree (cmake/build_deb.sh) into a
# temporary directory and checks what it holds, without installing it: its
# control fields, that every program, library, public header, pkg-config
# module, CMake package file, the desktop entry with its icon, a manual page
# for each program and the image registry entry are there, that nothing lies
# outside /usr or names the build, and that making it wrote nothing into the
# home directory. lintian, when it is there, must find no error.
#
#   check_deb.sh SOURCE_DIR PACKAGE_BUILD_DIR CMAKE CPACK JOBS VERSION
#                PROGRAM... -- PUBLIC_HEADER...
#
# Exits with 77 (skipped) when the tools that make a package are missing.
set -eu
source=$1
build=$2
cmake=$3
cpack=$4
jobs=$5
version=$6
shift 6
programs=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
	programs="$programs $1"
	shift
done
[ $# -gt 0 ] && shift
headers=
for header in "$@"; do
	headers="$headers $(basename "$header")"
done

for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-architecture readelf gzip; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "skipped: $tool is not installed (apt install dpkg-dev binutils gzip)"
		exit 77
	fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
status=0
fail() {
	echo "FAIL: $*" >&2
	status=1
}

# Made with a home of its own and no XDG directories, so that any write
# into a user's directories shows.
mkdir "$work/home"
deb=$(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" CMAKE="$cmake" CPACK="$cpack" \
	"$source/cmake/build_deb.sh" "$source" "$build" "$work/out" "$jobs")
echo "built $(basename "$deb")"
left=$(cd "$work/home" && find . -mindepth 1 | head -n 5)
[ -z "$left" ] || fail "making the package wrote into the home directory: $left"

# The control fields.
architecture=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vistrel ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", not $version"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is \"$(field Architecture)\""
for name in Maintainer Section Priority Installed-Size; do
	[ -n "$(field "$name")" ] || fail "no $name field"
done
case "$(field Maintainer)" in *" <"*@*">") ;; *) fail "Maintainer is \"$(field Maintainer)\"" ;; esac
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -gt 2 ] || fail "the description has no long part"
depends=$(field Depends)
for library in libc6 libx11-6 libstdc++6; do
	case "$depends" in *"$library "*|*"$library,"*|*"$library") ;; *) fail "Depends lacks $library: $depends" ;; esac
done

# Every file is root's and lies below /usr.
dpkg-deb -c "$deb" >"$work/list"
awk '{ print $6 }' "$work/list" | sed 's|^\./||; s|/$||' | grep -v '^$' | sort >"$work/files"
awk '$2 != "root/root" { print $6 " is owned by " $2 }' "$work/list" >"$work/owners"
[ ! -s "$work/owners" ] || fail "files not root's: $(cat "$work/owners")"
outside=$(grep -v -e '^usr$' -e '^usr/' "$work/files" || true)
[ -z "$outside" ] || fail "outside /usr: $outside"
for place in usr/local root home tmp; do
	! grep -q "^$place\(/\|$\)" "$work/files" || fail "something is in /$place"
done
has() { grep -qx "$1" "$work/files"; }

lib=usr/lib/$multiarch
for program in $programs; do
	has "usr/bin/$program" || fail "no program usr/bin/$program"
	has "usr/share/man/man1/$program.1.gz" || fail "no manual page for $program"
done
for program in vistrel replicant-shelf prefsctl render-eye; do
	case " $programs " in *" $program "*) ;; *) fail "$program is not among the programs" ;; esac
done
for path in $(grep '^usr/bin/.' "$work/files"); do
	program=$(basename "$path")
	has "usr/share/man/man1/$program.1.gz" || fail "the program $program has no manual page"
done
for library in libVistrel.so libvistrel-platform.so.0 libvistrel-platform.so \
	libvistrel-prefs.so.0 libvistrel-prefs.so; do
	has "$lib/$library" || fail "no library $lib/$library"
done
for header in $headers; do
	has "usr/include/vistrel/$header" || fail "no header $header"
done
for path in $(grep '^usr/include/vistrel/.' "$work/files"); do
	case " $headers " in *" $(basename "$path") "*) ;; *) fail "a header that is not public: $path" ;; esac
done
for path in "$lib/pkgconfig/vistrel-prefs.pc" "$lib/cmake/Vistrel/VistrelConfig.cmake" \
	"$lib/cmake/Vistrel/VistrelConfigVersion.cmake" "$lib/cmake/Vistrel/VistrelTargets.cmake" \
	usr/share/applications/vistrel.desktop usr/share/bash-completion/completions/prefsctl \
	usr/share/doc/vistrel/copyright usr/share/doc/vistrel/changelog.gz; do
	has "$path" || fail "no $path"
done

# What the files say: no path of the build or of the source tree, a
# registry entry that names the packaged image, an icon for the desktop
# entry, manual pages compressed with no name or time, no search paths.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
root=$work/root
for tree in "$source" "$build"; do
	named=$(grep -rl -F "$tree" "$root" || true)
	[ -z "$named" ] || fail "files that name $tree: $named"
done
entry="usr/share/vistrel/images/application%2Fx-vnd.quarnel-vistrel"
if has "$entry"; then
	[ "$(cat "$root/$entry")" = "/$lib/libVistrel.so" ] \
		|| fail "the registry entry names \"$(cat "$root/$entry")\", not /$lib/libVistrel.so"
	grep -F " ./$entry" "$work/list" | grep -q '^-rw-r--r-- ' \
		|| fail "the registry entry's mode is not 644"
else
	fail "no image registry entry $entry"
fi
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/vistrel.desktop")
icons=$(grep -e "^usr/share/icons/hicolor/[^/]*/apps/$icon\.png$" \
	-e "^usr/share/pixmaps/$icon\.png$" "$work/files" || true)
[ -n "$icons" ] || fail "no icon $icon.png for the desktop entry"
for program in $programs; do
	page=$root/usr/share/man/man1/$program.1.gz
	[ -f "$page" ] || continue
	gzip -t "$page" || fail "$program.1.gz is not whole"
	# The header's flags (byte 3) with no file name, and no time (4 to 7).
	header=$(od -An -tx1 -j3 -N5 "$page" | tr -d ' \n')
	[ "$header" = 0000000000 ] || fail "$program.1.gz keeps a name or a time ($header)"
done
for path in $(grep -e '^usr/bin/.' -e "^$lib/lib.*\.so" "$work/files"); do
	[ -f "$root/$path" ] && [ ! -L "$root/$path" ] || continue
	paths=$(readelf -d "$root/$path" | grep -E 'RPATH|RUNPATH' || true)
	[ -z "$paths" ] || fail "$path has a search path: $paths"
done

if command -v lintian >/dev/null 2>&1; then
	lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
	sed 's/^/  lintian: /' "$work/lintian"
	! grep -q '^E: ' "$work/lintian" || fail "lintian finds errors"
else
	echo "lintian is not installed: not run"
fi
exit $status
