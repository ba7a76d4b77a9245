#!/usr/bin/env python3
"""Checks the includes of the tree against its layers.

The kit of a file is the folder it lives in, relative to the top of the tree
(platform/interface, platform/display/x11, render, tests/support...). Every
#include of a header of the tree is resolved as the compiler resolves it in
the tree's build, whose header names are unique: a quoted name is looked for
beside the includer first; then, quoted or in angle brackets, it names the
one header of the tree whose path ends with it (when two do, the one nearest
the includer). The build's include directories come before the system's, so
a name that no header of the tree has is a system header, and is left out.

Three rules hold for the includes between kits:

- the layer order: the layer file (cmake/layers.txt unless --layers names
  another) lists the layers from the bottom up, and a file includes headers
  only of its own kit and of kits in layers below its own;
- privacy: with --offered FILE (the list of the headers that kits offer,
  one a line from the top of the tree, as the build writes it), a file
  includes of another kit only a header that kit offers, unless its layer
  is marked (internals): tests and benchmarks look inside. An offered
  header includes, of its own kit, only offered headers, since its users
  find it where nothing else of its kit lies;
- no cycle: no kit includes a kit which, directly or through others,
  includes it back (the loop is named with the includes that close it).

Each fault is reported on a line of its own (a kit with no place in the
layer file too), and the script exits with status 1; with 0 when there is
none, and 2 when it is used wrongly.

    include_check.py [--graph] [--layers FILE] [--offered FILE] TOP

--graph also prints every dependency between kits, one a line.
"""

import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
# Folders that hold no sources of the tree: build trees and version control.
SKIPPED = re.compile(r"^(\.|build)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
INTERNALS = "(internals)"


def source_files(top):
	for folder, subfolders, names in os.walk(top):
		subfolders[:] = sorted(d for d in subfolders if not SKIPPED.match(d))
		for name in sorted(names):
			if name.endswith(SOURCE_SUFFIXES):
				yield os.path.relpath(os.path.join(folder, name), top)


def kit_of(path):
	return os.path.dirname(path) or "."


class Resolver:
	"""Maps an include's name to the file of the tree it names."""

	def __init__(self, files):
		self.files = set(files)
		self.by_name = {}
		for path in files:
			self.by_name.setdefault(os.path.basename(path), []).append(path)

	def resolve(self, includer, name, quoted):
		if quoted:
			beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
			if beside in self.files:
				return beside
		candidates = [path for path in self.by_name.get(os.path.basename(name), [])
			if path == name or path.endswith("/" + name)]
		if len(candidates) == 1:
			return candidates[0]
		if not candidates:
			return None
		# Two headers of the same name: the one nearest the includer is the
		# one its target's include path finds first.
		return max(candidates, key=lambda path: len(os.path.commonpath([path, includer])))


class Layers:
	"""The layer file: each kit's layer, and which layers look inside."""

	def __init__(self, path):
		self.exact = {}
		self.patterns = []
		self.internals = set()
		number = 0
		with open(path, encoding="utf-8") as lines:
			for line in lines:
				words = line.split("#", 1)[0].split()
				if not words:
					continue
				number += 1
				if words[-1] == INTERNALS:
					self.internals.add(number)
					words = words[:-1]
				for folder in words:
					if folder.endswith("/*"):
						self.patterns.append((folder, number))
					else:
						self.exact[folder] = number

	def of(self, kit):
		"""The kit's layer, counted from 1 at the bottom, or None."""
		if kit in self.exact:
			return self.exact[kit]
		for pattern, number in self.patterns:
			if fnmatch.fnmatchcase(kit, pattern):
				return number
		return None

	def looks_inside(self, kit):
		return self.of(kit) in self.internals


def includes(top):
	"""Every include of a header of the tree: (includer, included)."""
	files = list(source_files(top))
	resolver = Resolver(files)
	found = []
	for path in files:
		with open(os.path.join(top, path), encoding="utf-8", errors="replace") as source:
			for line in source:
				match = INCLUDE.match(line)
				if match is None:
					continue
				target = resolver.resolve(path, match.group(2), match.group(1) == '"')
				if target is not None and target != path:
					found.append((path, target))
	return files, found


def dependencies(edges):
	"""{kit: {kit it includes: (includer, included)}}, the first include seen."""
	graph = {}
	for includer, included in edges:
		kit, target = kit_of(includer), kit_of(included)
		graph.setdefault(kit, {})
		if kit != target:
			graph[kit].setdefault(target, (includer, included))
	return graph


def layer_faults(files, edges, layers, offered):
	"""The includes against the layer order and the kits' privacy."""
	faults = []
	for kit in sorted({kit_of(path) for path in files}):
		if layers.of(kit) is None:
			faults.append(f"kit {kit} has no place in the layer file")
	for includer, included in edges:
		kit, target = kit_of(includer), kit_of(included)
		mine, theirs = layers.of(kit), layers.of(target)
		if kit == target:
			if offered is not None and includer in offered and included not in offered:
				faults.append(f"private header: {includer}, which its kit offers, includes "
					f"{included}, which it keeps to itself")
			continue
		if mine is not None and theirs is not None and theirs >= mine:
			where = "its own layer" if theirs == mine else "a layer above its own"
			faults.append(f"layer order: {includer} includes {included}, of {target}, "
				f"in {where}")
		if offered is not None and included not in offered and not layers.looks_inside(kit):
			faults.append(f"private header: {includer} includes {included}, which {target} "
				"keeps to itself")
	return faults


def strongly_connected(graph):
	"""Tarjan's components, iteratively; only those of more than one kit."""
	index = {}
	low = {}
	stack = []
	on_stack = set()
	components = []
	counter = 0
	for root in sorted(graph):
		if root in index:
			continue
		work = [(root, iter(sorted(graph.get(root, {}))))]
		index[root] = low[root] = counter
		counter += 1
		stack.append(root)
		on_stack.add(root)
		while work:
			node, successors = work[-1]
			advanced = False
			for successor in successors:
				if successor not in index:
					index[successor] = low[successor] = counter
					counter += 1
					stack.append(successor)
					on_stack.add(successor)
					work.append((successor, iter(sorted(graph.get(successor, {})))))
					advanced = True
					break
				if successor in on_stack:
					low[node] = min(low[node], index[successor])
			if advanced:
				continue
			work.pop()
			if work:
				parent = work[-1][0]
				low[parent] = min(low[parent], low[node])
			if low[node] == index[node]:
				component = []
				while True:
					member = stack.pop()
					on_stack.discard(member)
					component.append(member)
					if member == node:
						break
				if len(component) > 1:
					components.append(sorted(component))
	return components


def cycle_within(graph, component):
	"""One loop through the component's first kit, as a list of kits."""
	members = set(component)
	start = component[0]
	previous = {start: None}
	queue = [start]
	while queue:
		kit = queue.pop(0)
		for successor in sorted(graph.get(kit, {})):
			if successor not in members:
				continue
			if successor == start:
				loop = [kit]
				while previous[loop[-1]] is not None:
					loop.append(previous[loop[-1]])
				loop.reverse()
				return loop + [start]
			if successor not in previous:
				previous[successor] = kit
				queue.append(successor)
	return component + [start]


def cycle_faults(graph):
	lines = []
	for component in strongly_connected(graph):
		loop = cycle_within(graph, component)
		lines.append(f"include cycle between kits: {' -> '.join(loop)}")
		if len(component) > len(loop) - 1:
			lines.append(f"  (kits tied together: {', '.join(component)})")
		for kit, target in zip(loop, loop[1:]):
			includer, included = graph[kit][target]
			lines.append(f"  {includer} includes {included}")
	return lines


def option(arguments, name):
	"""Takes "name VALUE" out of the arguments; the value, or None."""
	if name not in arguments:
		return None
	at = arguments.index(name)
	if at + 1 >= len(arguments):
		raise ValueError(name)
	value = arguments[at + 1]
	del arguments[at:at + 2]
	return value


def main(arguments):
	usage = "usage: include_check.py [--graph] [--layers FILE] [--offered FILE] TOP"
	arguments = list(arguments)
	show_graph = "--graph" in arguments
	arguments = [a for a in arguments if a != "--graph"]
	try:
		layers_path = option(arguments, "--layers")
		offered_path = option(arguments, "--offered")
	except ValueError:
		print(usage, file=sys.stderr)
		return 2
	if len(arguments) != 1 or not os.path.isdir(arguments[0]):
		print(usage, file=sys.stderr)
		return 2
	top = arguments[0]
	layers_path = layers_path or os.path.join(top, "cmake", "layers.txt")
	for path in (layers_path, offered_path):
		if path is not None and not os.path.isfile(path):
			print(f"include_check.py: no file {path}", file=sys.stderr)
			return 2
	layers = Layers(layers_path)
	offered = None
	if offered_path:
		with open(offered_path, encoding="utf-8") as lines:
			offered = {line.strip() for line in lines if line.strip()}

	files, edges = includes(top)
	graph = dependencies(edges)
	if show_graph:
		for kit in sorted(graph):
			for target in sorted(graph[kit]):
				print(f"{kit} -> {target}")
	faults = layer_faults(files, edges, layers, offered) + cycle_faults(graph)
	for line in faults:
		print(line)
	if faults:
		return 1
	checked = "the layer order, the kits' privacy and cycles" if offered is not None \
		else "the layer order and cycles"
	print(f"no fault in {len(edges)} includes of the tree's headers in {len(graph)} kits "
		f"({checked} checked)")
	return 0


if __name__ == "__main__":
	sys.exit(main(sys.argv[1:]))
