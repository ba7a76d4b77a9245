#!/bin/sh
# Installs the build into a temporary prefix, builds the C++ and the C
# client there with nothing but pkg-config's flags for vistrel-prefs (the C
# one as C11), and runs each in a temporary settings directory.
#
#   install_client.sh BUILD_DIR CXX_SOURCE CXX C_SOURCE CC [EXTRA_FLAGS...]
set -eu
build=$1
cxx_source=$2
cxx=$3
c_source=$4
cc=$5
shift 5

work=$(mktemp -d /tmp/vistrel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

cmake --install "$build" --prefix "$work/prefix" >/dev/null
pcdir=$(dirname "$(find "$work/prefix" -name vistrel-prefs.pc | head -n 1)")
[ -d "$pcdir" ] || { echo "vistrel-prefs.pc was not installed"; exit 1; }

flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs vistrel-prefs)
echo "pkg-config: $flags"
# shellcheck disable=SC2086
"$cxx" -std=c++20 "$@" "$cxx_source" -o "$work/client" $flags
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -pedantic -Werror "$@" "$c_source" -o "$work/c-client" $flags

mkdir -p "$work/user" "$work/common"
XDG_CONFIG_HOME="$work/user" XDG_CONFIG_DIRS="$work/common" "$work/client"
test -f "$work/user/_LP_x-vnd.test-client/settings"
XDG_CONFIG_HOME="$work/user" XDG_CONFIG_DIRS="$work/common" "$work/c-client"
test -f "$work/user/_LP_x-vnd.test-c-client/settings"
