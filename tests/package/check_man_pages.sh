#!/bin/sh
# Formats each manual page as man does for a terminal, with every warning
# of groff's on: a page that draws one fails.
#
#   check_man_pages.sh PAGE...
#
# Exits with 77 (skipped) when groff is missing.
set -eu
if ! command -v groff >/dev/null 2>&1; then
	echo "skipped: groff is not installed (apt install groff-base)"
	exit 77
fi
status=0
for page in "$@"; do
	warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
	if [ -n "$warnings" ]; then
		echo "FAIL: $(basename "$page"):" >&2
		printf '%s\n' "$warnings" | sed 's/^/  /' >&2
		status=1
	fi
	# Every page has the sections a reader looks for.
	for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"; do
		grep -q "^\.SH \"*$section\"*\$" "$page" \
			|| { echo "FAIL: $(basename "$page") has no $section section" >&2; status=1; }
	done
done
exit $status
