#!/usr/bin/env python3
"""Compares the names a shared library exports with a checked-in list.

The names are those of `nm -D --defined-only -C` (demangled, so that a
function's parameters show; one line for the constructors and destructors
that differ only in their mangled kind), sorted, each once. Left out are
what no header of the library declares: the standard library's templates
instantiated for the library's own use (the compiler emits them as weak
names that any library may share, and which of them stay out of line is
the optimizer's choice), the linker's own markers, and what a sanitizer
adds (AddressSanitizer's indicator beside each exported variable), so that
the list holds for every build of the tree.

    exported_names.py LIBRARY LIST          exits 1 and prints the
                                            difference when they differ
    exported_names.py --write LIBRARY LIST  writes the list afresh

The list holds one name a line; lines starting with # are comments. Status
0 when the names are the list's, 1 when not, 2 when used wrongly or nm
fails. NM in the environment names another nm.
"""

import os
import re
import subprocess
import sys

# The standard library's, in any form: functions and data of std:: and
# __gnu_cxx::, and the tables the compiler makes for their classes.
STANDARD = re.compile(r"^((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?"
	r"(std|__gnu_cxx)::")
LINKER_MARKERS = {"__bss_start", "_edata", "_end"}
SANITIZERS = re.compile(r"^__(odr_asan|asan|tsan|ubsan|sanitizer)")


def exported(library):
	nm = os.environ.get("NM", "nm")
	result = subprocess.run([nm, "-D", "--defined-only", "-C", library], capture_output=True,
		text=True)
	if result.returncode != 0:
		raise OSError(result.stderr.strip() or f"{nm} failed on {library}")
	names = set()
	for line in result.stdout.splitlines():
		fields = line.split(maxsplit=2)
		if len(fields) < 3:
			continue
		name = fields[2]
		if name in LINKER_MARKERS or STANDARD.match(name) or SANITIZERS.match(name):
			continue
		names.add(name)
	return sorted(names)


def listed(path):
	with open(path, encoding="utf-8") as lines:
		return sorted({line.rstrip("\n") for line in lines
			if line.strip() and not line.startswith("#")})


def write(path, library, names):
	with open(path, "w", encoding="utf-8") as out:
		# The library's name without its version, whichever of its names
		# was given.
		name = re.sub(r"\.so(\..*)?$", ".so", os.path.basename(library))
		out.write(f"# The names that {name} exports, as "
			"cmake/exported_names.py reads them\n"
			"# (nm -D --defined-only -C, the standard library's templates left out).\n"
			"# A test compares the library with this list: an ABI change is a change\n"
			"# here. After a change that is meant: exported_names.py --write LIBRARY LIST\n")
		for name in names:
			out.write(name + "\n")


def main(arguments):
	usage = "usage: exported_names.py [--write] LIBRARY LIST"
	writing = "--write" in arguments
	arguments = [a for a in arguments if a != "--write"]
	if len(arguments) != 2 or not os.path.isfile(arguments[0]):
		print(usage, file=sys.stderr)
		return 2
	library, list_path = arguments
	try:
		names = exported(library)
	except OSError as error:
		print(f"exported_names.py: {error}", file=sys.stderr)
		return 2
	if writing:
		write(list_path, library, names)
		print(f"{len(names)} names written to {list_path}")
		return 0
	if not os.path.isfile(list_path):
		print(f"exported_names.py: no list {list_path}", file=sys.stderr)
		return 2
	expected = listed(list_path)
	added = sorted(set(names) - set(expected))
	gone = sorted(set(expected) - set(names))
	if not added and not gone:
		print(f"{library} exports the {len(names)} names of {list_path}")
		return 0
	print(f"{library} does not export the names of {list_path}:")
	for name in added:
		print(f"+ {name}")
	for name in gone:
		print(f"- {name}")
	print(f"(+ exported, not listed; - listed, not exported.) If the change is meant: "
		f"exported_names.py --write {library} {list_path}")
	return 1


if __name__ == "__main__":
	sys.exit(main(sys.argv[1:]))
