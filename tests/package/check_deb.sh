#!/bin/sh
# Builds the Debian packages of the tree (cmake/build_deb.sh) into a
# temporary directory and checks what they hold, without installing them:
# the four packages and their control fields; the libraries, each in a
# package named after its SONAME, the links, headers, pkg-config module and
# CMake files in the -dev package, the programs with their manual pages,
# the program's image in its private directory with its registry entry, the
# desktop entry, icons and completion in vistrel; no file in two packages,
# nothing outside /usr, no path of the build, no search path but the
# starter's own; the licence in every copyright file; no program of the
# build run while the packages were made, nothing written into the home
# directory; and lintian, when it is there, with no error or warning.
#
#   check_deb.sh SOURCE_DIR PACKAGE_BUILD_DIR JOBS VERSION PROGRAM... -- PUBLIC_HEADER...
#
# Exits with 77 (skipped) when the tools that make a package are missing.
set -eu
source=$1
build=$2
jobs=$3
version=$4
shift 4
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

for tool in dpkg-buildpackage dh dpkg-deb dpkg-shlibdeps dpkg-architecture readelf rsync gzip; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "skipped: $tool is not installed (apt install dpkg-dev debhelper binutils rsync gzip)"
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
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
	"$source/cmake/build_deb.sh" "$source" "$build" "$work/out" "$jobs" >"$work/built"
sed 's|.*/|built |' "$work/built"
left=$(cd "$work/home" && find . -mindepth 1 | head -n 5)
[ -z "$left" ] || fail "making the packages wrote into the home directory: $left"

architecture=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
packages="libvistrel-platform0 libvistrel-prefs0 libvistrel-dev vistrel"
for deb in "$work"/out/*.deb; do
	name=$(dpkg-deb -f "$deb" Package)
	case " $packages " in
	*" $name "*) ;;
	*" ${name%-dbgsym} "*) continue ;;
	*) fail "a package that should not be made: $name" ;;
	esac
done

# The control fields of each package, and its files listed in
# $work/<package>.files; each package is unpacked below $work/root.
mkdir "$work/root"
for package in $packages; do
	deb=$work/out/${package}_${version}_$architecture.deb
	if [ ! -f "$deb" ]; then
		fail "no package $package"
		continue
	fi
	field() { dpkg-deb -f "$deb" "$1"; }
	[ "$(field Version)" = "$version" ] || fail "$package: Version is \"$(field Version)\""
	[ "$(field Architecture)" = "$architecture" ] \
		|| fail "$package: Architecture is \"$(field Architecture)\""
	for name in Maintainer Section Priority Installed-Size; do
		[ -n "$(field "$name")" ] || fail "$package: no $name field"
	done
	case "$(field Maintainer)" in *" <"*@*">") ;; *) fail "$package: Maintainer is \"$(field Maintainer)\"" ;; esac
	[ "$(field Description | wc -l)" -gt 2 ] || fail "$package: the description has no long part"
	dpkg-deb -c "$deb" >"$work/$package.list"
	awk '{ print $6 }' "$work/$package.list" | sed 's|^\./||; s|/$||' | grep -v '^$' \
		| sort >"$work/$package.all"
	# The files and links, without the directories that hold them.
	grep -v '^d' "$work/$package.list" | awk '{ print $6 }' | sed 's|^\./||' \
		| sort >"$work/$package.files"
	awk -v p="$package" '$2 != "root/root" { print p ": " $6 " is owned by " $2 }' \
		"$work/$package.list" >>"$work/owners"
	outside=$(grep -v -e '^usr$' -e '^usr/' "$work/$package.all" || true)
	[ -z "$outside" ] || fail "$package: outside /usr: $outside"
	for place in usr/local root home tmp; do
		! grep -q "^$place\(/\|$\)" "$work/$package.all" || fail "$package: something is in /$place"
	done
	for path in usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz; do
		grep -qx "$path" "$work/$package.files" || fail "$package: no $path"
	done
	dpkg-deb -x "$deb" "$work/root"
	grep -q '^License: Expat$' "$work/root/usr/share/doc/$package/copyright" 2>/dev/null \
		|| fail "$package: the copyright file does not grant the licence (Expat)"
done
[ ! -s "$work/owners" ] 2>/dev/null || fail "files not root's: $(cat "$work/owners")"
root=$work/root
has() { # package path
	grep -qx "$2" "$work/$1.files"
}
depends() { # package dependency
	dpkg-deb -f "$work/out/${1}_${version}_$architecture.deb" Depends \
		| tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"
}
# The dependency with its version, as it stands in the field.
dependency() { # package dependency
	dpkg-deb -f "$work/out/${1}_${version}_$architecture.deb" Depends \
		| tr ',' '\n' | sed 's/^ *//' | grep "^$2\( \|$\)" || true
}

# No file is in two packages.
sort "$work"/*.files | uniq -d >"$work/twice"
[ ! -s "$work/twice" ] || fail "files in two packages: $(cat "$work/twice")"

# The libraries: each in the package its SONAME names, with its link, and
# the link for the linker in the -dev package alone.
for library in platform prefs; do
	package=libvistrel-${library}0
	soname=libvistrel-$library.so.0
	has "$package" "$lib/$soname" || fail "$package: no $lib/$soname"
	real=$(grep "^$lib/libvistrel-$library\.so\.0\." "$work/$package.files" || true)
	if [ -n "$real" ] && [ -f "$root/$real" ]; then
		named=$(readelf -d "$root/$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
		[ "$named" = "$soname" ] || fail "$real has the SONAME \"$named\", not $soname"
	else
		fail "$package: no library file $lib/libvistrel-$library.so.0.*"
	fi
	has libvistrel-dev "$lib/libvistrel-$library.so" || fail "libvistrel-dev: no $lib/libvistrel-$library.so"
	[ "$(dpkg-deb -f "$work/out/${package}_${version}_$architecture.deb" Multi-Arch)" = same ] \
		|| fail "$package is not Multi-Arch: same"
	[ "$(dependency libvistrel-dev "$package")" = "$package (= $version)" ] \
		|| fail "libvistrel-dev does not depend on $package (= $version): $(dependency libvistrel-dev "$package")"
done
for library in libc6 libx11-6 libstdc++6 libfreetype6 libfontconfig1; do
	depends libvistrel-platform0 "$library" || fail "libvistrel-platform0 does not depend on $library"
done
! depends libvistrel-platform0 libxft2 || fail "libvistrel-platform0 depends on libxft2, which it does not use"
depends libvistrel-prefs0 libvistrel-platform0 || fail "libvistrel-prefs0 does not depend on libvistrel-platform0"
for package in libvistrel-platform0 libvistrel-prefs0; do
	others=$(grep -v -e "^$lib/libvistrel-" -e "^usr/share/doc/$package/" "$work/$package.files" || true)
	[ -z "$others" ] || fail "$package holds more than its library: $others"
done

# The -dev package: the public headers, exactly, and the pkg-config and
# CMake files.
for header in $headers; do
	has libvistrel-dev "usr/include/vistrel/$header" || fail "libvistrel-dev: no header $header"
done
for path in $(grep '^usr/include/' "$work/libvistrel-dev.files"); do
	case " $headers " in *" $(basename "$path") "*) ;; *) fail "a header that is not public: $path" ;; esac
done
for path in "$lib/pkgconfig/vistrel-prefs.pc" "$lib/cmake/Vistrel/VistrelConfig.cmake" \
	"$lib/cmake/Vistrel/VistrelConfigVersion.cmake" "$lib/cmake/Vistrel/VistrelTargets.cmake"; do
	has libvistrel-dev "$path" || fail "libvistrel-dev: no $path"
done

# vistrel: the programs with their pages, the image in its own directory,
# and what the desktop and the shell need.
for program in $programs; do
	has vistrel "usr/bin/$program" || fail "vistrel: no program usr/bin/$program"
	has vistrel "usr/share/man/man1/$program.1.gz" || fail "vistrel: no manual page for $program"
done
for program in vistrel replicant-shelf prefsctl render-eye; do
	case " $programs " in *" $program "*) ;; *) fail "$program is not among the programs" ;; esac
done
for path in $(grep '^usr/bin/.' "$work/vistrel.files"); do
	program=$(basename "$path")
	has vistrel "usr/share/man/man1/$program.1.gz" || fail "the program $program has no manual page"
done
image=$lib/vistrel/libVistrel.so
has vistrel "$image" || fail "vistrel: no image $image"
stray=$(grep "^$lib/[^/]*$" "$work/vistrel.files" || true)
[ -z "$stray" ] || fail "vistrel puts files in the public library directory: $stray"
for library in libvistrel-platform0 libvistrel-prefs0; do
	depends vistrel "$library" || fail "vistrel does not depend on $library"
done
for path in usr/share/applications/vistrel.desktop usr/share/bash-completion/completions/prefsctl; do
	has vistrel "$path" || fail "vistrel: no $path"
done
entry="usr/share/vistrel/images/application%2Fx-vnd.quarnel-vistrel"
if has vistrel "$entry"; then
	[ "$(cat "$root/$entry")" = "/$image" ] \
		|| fail "the registry entry names \"$(cat "$root/$entry")\", not /$image"
	grep -F " ./$entry" "$work/vistrel.list" | grep -q '^-rw-r--r-- ' \
		|| fail "the registry entry's mode is not 644"
else
	fail "vistrel: no image registry entry $entry"
fi
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/vistrel.desktop")
icons=$(grep -e "^usr/share/icons/hicolor/[^/]*/apps/$icon\.png$" "$work/vistrel.files" || true)
[ -n "$icons" ] || fail "no icon $icon.png for the desktop entry"
for program in $programs; do
	page=$root/usr/share/man/man1/$program.1.gz
	[ -f "$page" ] || continue
	gzip -t "$page" || fail "$program.1.gz is not whole"
	# The header's flags (byte 3) with no file name, and no time (4 to 7).
	header=$(od -An -tx1 -j3 -N5 "$page" | tr -d ' \n')
	[ "$header" = 0000000000 ] || fail "$program.1.gz keeps a name or a time ($header)"
done

# What the files say: no path of the build or of the source tree, and no
# search path but the starter's, which leads to the image's directory.
for tree in "$source" "$build"; do
	named=$(grep -rl -F "$tree" "$root" || true)
	[ -z "$named" ] || fail "files that name $tree: $named"
done
for path in $(cat "$work"/*.files | grep -e '^usr/bin/.' -e "^$lib/.*\.so"); do
	[ -f "$root/$path" ] && [ ! -L "$root/$path" ] || continue
	paths=$(readelf -d "$root/$path" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\1 \2/p')
	expected=
	[ "$path" = usr/bin/vistrel ] && expected="RUNPATH \$ORIGIN/../lib/$multiarch/vistrel"
	[ "$paths" = "$expected" ] || fail "$path has the search path \"$paths\", not \"$expected\""
done

# No program of the build ran while the packages were made: none stands
# as a command in the build's log, which debhelper makes verbose.
log=$build/package.log
for program in $programs; do
	ran=$(grep -E "(^|\] |&& )[^ ]*/obj-[^ ]*/$program( |$)" "$log" | head -n 3 || true)
	[ -z "$ran" ] || fail "the build ran $program: $ran"
done

if command -v lintian >/dev/null 2>&1; then
	lintian --tag-display-limit 0 "$work"/out/*.deb >"$work/lintian" 2>&1 || true
	grep -v '^running with root privileges' "$work/lintian" | sed 's/^/  lintian: /'
	grep -q '^[A-Z]: ' "$work/lintian" || echo "lintian: no errors or warnings"
	! grep -q '^[EW]: ' "$work/lintian" || fail "lintian finds errors or warnings"
else
	echo "lintian is not installed: not run"
fi
exit $status
