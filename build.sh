#!/usr/bin/env bash
# Set-up, build, run and test Vistrel on Debian 12.
#
#   ./build.sh run                 install what is missing, build, start Vistrel
#   ./build.sh test                install what is missing, build, run every test:
#                                  plain, under ASan+UBSan, the threaded and
#                                  display tests under TSan, and each fuzzer
#                                  for 60 s
#   ./build.sh test --quick        the plain run only
#   ./build.sh test --sanitize     the ASan+UBSan run only
#   ./build.sh test --tsan         the TSan run only
#   ./build.sh test --fuzz         the fuzzers only, 60 s each
#   ./build.sh package             install what is missing, build the Debian
#                                  packages build-package/*.deb
#   ./build.sh deps                install what is missing, nothing else
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD

packages=(
	build-essential cmake ninja-build pkg-config git python3
	libgtest-dev libgmock-dev libbenchmark-dev
	libx11-dev libxext-dev libxi-dev libxtst-dev libxrandr-dev libxfixes-dev libfreetype-dev
	libfontconfig-dev libpng-dev
	libcairo2-dev libsqlite3-dev
	clang libclang-rt-14-dev
	xvfb xdotool x11-apps x11-utils x11-xserver-utils xauth fonts-dejavu-core
	openbox fluxbox icewm
	bash-completion
	dpkg-dev debhelper rsync lintian file binutils gzip groff-base
)

as_root() {
	if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_deps() {
	local missing=()
	for p in "${packages[@]}"; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
	done
	if [ ${#missing[@]} -gt 0 ]; then
		echo "Installing: ${missing[*]}"
		as_root apt-get update -qq
		as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
	fi
}

jobs=$(nproc)

configure_build() { # dir, extra cmake args...
	local dir=$1; shift
	cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
	cmake --build "$dir" -j "$jobs"
}

run_ctest() { # dir, extra ctest args...
	local dir=$1; shift
	ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

plain_tests() {
	configure_build build -DBUILD_TESTING=ON -DVISTREL_BENCH=ON
	run_ctest build
}

sanitize_tests() {
	configure_build build-asan -DVISTREL_SANITIZE=ON -DBUILD_TESTING=ON -DVISTREL_BENCH=OFF
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		run_ctest build-asan
}

tsan_tests() {
	configure_build build-tsan -DVISTREL_TSAN=ON -DBUILD_TESTING=ON -DVISTREL_BENCH=OFF
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -L "threads|display"
}

fuzz_tests() {
	# Only the fuzz targets and the sources they need, built with clang.
	cmake -S "$top/tests/fuzz" -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build build-fuzz -j "$jobs"
	local work status=0 fuzzer name
	work=$(mktemp -d)
	mkdir -p build-fuzz/artifacts
	# Each <name>_seeds program writes the seed corpus of <name>_fuzzer.
	local seeds
	for seeds in build-fuzz/*_seeds; do
		[ -x "$seeds" ] || continue
		name=$(basename "$seeds" _seeds)_fuzzer
		"$seeds" "$work/$name"
	done
	for fuzzer in build-fuzz/*_fuzzer; do
		[ -x "$fuzzer" ] || continue
		name=$(basename "$fuzzer")
		mkdir -p "$work/$name"
		# Seed files kept beside the fuzzer's source, if it has any.
		if [ -d "$top/tests/fuzz/${name%_fuzzer}_corpus" ]; then
			cp "$top/tests/fuzz/${name%_fuzzer}_corpus"/* "$work/$name/"
		fi
		echo "Fuzzing $name for 60 s"
		# A single allocation above 64 MB from an input of at most 4 KB is a
		# finding too.
		if ! "$fuzzer" -max_total_time=60 -max_len=4096 -malloc_limit_mb=64 -timeout=10 \
			-print_final_stats=1 -artifact_prefix="$top/build-fuzz/artifacts/$name-" \
			"$work/$name" >"$work/$name.log" 2>&1; then
			tail -n 60 "$work/$name.log"
			echo "$name: finding kept in build-fuzz/artifacts" >&2
			status=1
		else
			grep -E '^(Done|stat::)' "$work/$name.log"
		fi
	done
	rm -rf "$work"
	return $status
}

cmd=${1:-}
case "$cmd" in
deps)
	install_deps
	;;
package)
	install_deps
	cmake/build_deb.sh "$top" build-package/build build-package "$jobs"
	;;
run)
	install_deps
	configure_build build -DBUILD_TESTING=OFF -DVISTREL_BENCH=OFF
	if [ -z "${DISPLAY:-}" ]; then
		echo "No display: \$DISPLAY is not set. Start Vistrel from a desktop session." >&2
		exit 1
	fi
	exec build/app/vistrel
	;;
test)
	install_deps
	case "${2:-}" in
	--quick) plain_tests ;;
	--sanitize) sanitize_tests ;;
	--tsan) tsan_tests ;;
	--fuzz) fuzz_tests ;;
	"") plain_tests; sanitize_tests; tsan_tests; fuzz_tests ;;
	*) echo "usage: $0 test [--quick|--sanitize|--tsan|--fuzz]" >&2; exit 2 ;;
	esac
	;;
*)
	echo "usage: $0 run | test [--quick|--sanitize|--tsan|--fuzz] | package | deps" >&2
	exit 2
	;;
esac
