#!/bin/sh
# Makes the Debian packages of the tree (debian/): copies the tree into a
# folder of the build's own, as a distribution would unpack the source,
# and builds the binary packages there with dpkg-buildpackage, so that the
# tree itself stays clean. Prints the paths of the packages.
#
#   build_deb.sh SOURCE_DIR BUILD_DIR OUTPUT_DIR [JOBS]
#
# BUILD_DIR may be kept between runs: the copy is brought up to date and
# debhelper's build folder in it is kept, so that only what changed is
# built again. Its package.log holds what the steps printed.
set -eu
source=$(cd "$1" && pwd)
mkdir -p "$2" "$3"
build=$(cd "$2" && pwd)
output=$(cd "$3" && pwd)
jobs=${4:-$(nproc)}
log=$build/package.log
copy=$build/vistrel

step() { # what, command...
	what=$1
	shift
	if ! "$@" >>"$log" 2>&1; then
		echo "build_deb.sh: $what failed; the end of $log:" >&2
		tail -n 40 "$log" >&2
		exit 1
	fi
}

# The files of the tree as they are now, changed or new (in a git checkout
# the ones git keeps or would keep, so that no build folder comes along;
# elsewhere every file but the build folders).
list=$build/files
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
	git -C "$source" ls-files -z --cached --others --exclude-standard >"$list"
else
	(cd "$source" && find . -path './build*' -prune -o -type f -print0) >"$list"
fi

: >"$log"
# debhelper's build folder (obj-*) survives the copy's update; everything
# else the build left in the copy is removed, as from a fresh source.
mkdir -p "$copy"
step "copying the tree" rsync -a --delete --delete-excluded --from0 --files-from="$list" \
	--filter='P /obj-*' "$source/" "$copy/"
# What the last build left beside the copy.
rm -f "$build"/*.deb "$build"/*.buildinfo "$build"/*.changes
cd "$copy"
step "building the packages" env DEB_BUILD_OPTIONS="parallel=$jobs nocheck" \
	dpkg-buildpackage -b -us -uc -nc
for deb in "$build"/*.deb; do
	mv "$deb" "$output/"
	echo "$output/$(basename "$deb")"
done
