#!/bin/sh
# Installs the build into a temporary prefix, and again into a staging root,
# and checks that each install registered the program's image among the
# installed data under the path where the image is (or will be).
#
#   install_registers_image.sh BUILD_DIR
set -eu
build=$1
entry="share/vistrel/images/application%2Fx-vnd.quarnel-vistrel"

work=$(mktemp -d /tmp/vistrel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

cmake --install "$build" --prefix "$work/prefix" >/dev/null
image=$(cat "$work/prefix/$entry")
echo "registered: $image"
[ -f "$image" ] || { echo "the registered image is not there"; exit 1; }
case "$image" in "$work/prefix/"*) ;; *) echo "registered outside the prefix"; exit 1 ;; esac

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/vistrel-test >/dev/null
staged=$(cat "$work/stage/opt/vistrel-test/$entry")
echo "staged: $staged"
[ -f "$work/stage$staged" ] || { echo "the staged image is not there"; exit 1; }
case "$staged" in /opt/vistrel-test/*) ;; *) echo "registered with the staging root"; exit 1 ;; esac
