#!/usr/bin/env python3
"""Finds include cycles between the kits of the tree.

The kit of a file is the folder it lives in, relative to the top of the tree
(platform/interface, platform/display/x11, render, tests/support...). Every
quoted #include is resolved the way the build's include paths resolve it: a
file beside the includer first, then the one header in the tree whose path
ends with the name given. An include that resolves to no file of the tree
(a system header) is left out.

A kit that includes another kit depends on it. The dependencies must form no
cycle: a kit that includes a kit which, directly or through others, includes
it back is reported with the includes that close the loop, and the script
exits with status 1. It exits with 0 when there is no cycle, and 2 when it
is used wrongly.

    include_cycles.py [--graph] TOP

--graph also prints every dependency between kits, one a line.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
# Folders that hold no sources of the tree: build trees and version control.
SKIPPED = re.compile(r"^(\.|build)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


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

	def resolve(self, includer, name):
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


def dependencies(top):
	"""{kit: {kit it includes: (includer, included)}}, the first include seen."""
	files = list(source_files(top))
	resolver = Resolver(files)
	graph = {}
	for path in files:
		kit = kit_of(path)
		graph.setdefault(kit, {})
		with open(os.path.join(top, path), encoding="utf-8", errors="replace") as source:
			for line in source:
				match = INCLUDE.match(line)
				if match is None:
					continue
				target = resolver.resolve(path, match.group(1))
				if target is None or kit_of(target) == kit:
					continue
				graph[kit].setdefault(kit_of(target), (path, target))
	return graph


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


def main(arguments):
	show_graph = "--graph" in arguments
	arguments = [a for a in arguments if a != "--graph"]
	if len(arguments) != 1 or not os.path.isdir(arguments[0]):
		print("usage: include_cycles.py [--graph] TOP", file=sys.stderr)
		return 2
	graph = dependencies(arguments[0])
	if show_graph:
		for kit in sorted(graph):
			for target in sorted(graph[kit]):
				print(f"{kit} -> {target}")
	components = strongly_connected(graph)
	for component in components:
		loop = cycle_within(graph, component)
		print(f"include cycle between kits: {' -> '.join(loop)}")
		if len(component) > len(loop) - 1:
			print(f"  (kits tied together: {', '.join(component)})")
		for kit, target in zip(loop, loop[1:]):
			includer, included = graph[kit][target]
			print(f"  {includer} includes {included}")
	if components:
		return 1
	print(f"no include cycle between the {len(graph)} kits")
	return 0


if __name__ == "__main__":
	sys.exit(main(sys.argv[1:]))
