#!/bin/sh
# Installs the build into a temporary prefix, and again into a staging root,
# and checks that each install registered the program's image among the
# installed data under the path where the image is (or will be), in the
# program's own directory, and that the entry is the very file that the
# registry's own writer (vistrel-register) makes for it.
#
#   install_registers_image.sh BUILD_DIR VISTREL_REGISTER
set -eu
build=$1
register=$2
entry="share/vistrel/images/application%2Fx-vnd.quarnel-vistrel"

work=$(mktemp -d /tmp/vistrel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

cmake --install "$build" --prefix "$work/prefix" >/dev/null
image=$(cat "$work/prefix/$entry")
echo "registered: $image"
[ -f "$image" ] || { echo "the registered image is not there"; exit 1; }
case "$image" in "$work/prefix/"*/vistrel/libVistrel.so) ;; *) echo "not registered in the program's directory of the prefix"; exit 1 ;; esac
"$register" --registry "$work/written" application/x-vnd.quarnel-Vistrel "$image"
[ "$(ls -A "$work/written")" = "$(basename "$entry")" ] || { echo "the writer names the entry otherwise: $(ls -A "$work/written")"; exit 1; }
cmp "$work/written/$(basename "$entry")" "$work/prefix/$entry" || { echo "the writer's entry differs"; exit 1; }
[ "$(stat -c %a "$work/prefix/$entry")" = 644 ] || { echo "the entry's mode is not 644"; exit 1; }
# The installed starter and image find every library they need, the image
# from its own directory too.
for object in "$work/prefix/bin/vistrel" "$image"; do
	missing=$(ldd "$object" | grep 'not found' || true)
	[ -z "$missing" ] || { echo "$object does not find: $missing"; exit 1; }
done

DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/vistrel-test >/dev/null
staged=$(cat "$work/stage/opt/vistrel-test/$entry")
echo "staged: $staged"
[ -f "$work/stage$staged" ] || { echo "the staged image is not there"; exit 1; }
case "$staged" in /opt/vistrel-test/*) ;; *) echo "registered with the staging root"; exit 1 ;; esac
