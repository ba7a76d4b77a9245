#!/bin/sh
# Makes the Debian package: configures a build of the tree for /usr with
# Debian's build flags, builds what is installed, and packs it with CPack
# (cmake/Packaging.cmake). Prints the path of the package.
#
#   build_deb.sh SOURCE_DIR BUILD_DIR OUTPUT_DIR [JOBS]
#
# BUILD_DIR may be kept between runs, which then build only what changed;
# its package.log holds what the steps printed. $CMAKE and $CPACK name the
# programs to use (by default those on the PATH).
set -eu
source=$(cd "$1" && pwd)
mkdir -p "$2" "$3"
build=$(cd "$2" && pwd)
output=$(cd "$3" && pwd)
jobs=${4:-$(nproc)}
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}
log=$build/package.log

# Debian's flags: optimisation, hardening, and the source directory mapped
# to "." in what the objects record (dpkg-buildflags maps the current one).
# CMake takes the preprocessor's flags from CFLAGS and CXXFLAGS.
cd "$source"
cppflags=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

step() { # what, command...
	what=$1
	shift
	if ! "$@" >>"$log" 2>&1; then
		echo "build_deb.sh: $what failed; the end of $log:" >&2
		tail -n 40 "$log" >&2
		exit 1
	fi
}

: >"$log"
step "configuring" "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
	-DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DVISTREL_BENCH=OFF -DVISTREL_FUZZ=OFF
step "building" "$cmake" --build "$build" -j "$jobs"
cd "$build"
step "packing" "$cpack" -G DEB -B "$output"
# CPack leaves its staging tree beside the package.
rm -rf "$output/_CPack_Packages"
ls "$output"/vistrel_*.deb
