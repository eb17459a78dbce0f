"""Finds include cycles among the files of one folder of src/.

A header and the source of the same name are one unit: a.cpp including b.h
while b.cpp includes a.h is a cycle, though no header includes itself, since
the two units can't be built or understood one before the other. Only the
folder's own files count; a subfolder is a folder of its own.

    include_cycles.py SRC_ROOT FOLDER

Prints each cycle found (one per line, "a -> b -> a") and exits 1 if any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units(src, folder):
    """Each unit's name and the units of the folder it includes."""
    path = os.path.join(src, folder)
    graph = {}
    for name in sorted(os.listdir(path)):
        stem, ext = os.path.splitext(name)
        if ext not in ('.h', '.cpp') or not os.path.isfile(os.path.join(path, name)):
            continue
        graph.setdefault(stem, set())
        with open(os.path.join(path, name)) as source:
            for included in INCLUDE.findall(source.read()):
                head, tail = os.path.split(included)
                if head == folder and tail.endswith('.h'):
                    graph[stem].add(tail[:-2])
    for stem in graph:
        graph[stem] = {other for other in graph[stem] if other != stem and other in graph}
    return graph


def cycles(graph):
    """One cycle through each strongly connected group of two or more units."""
    found = []
    index, low, on_stack, stack, counter = {}, {}, set(), [], [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph[node]):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(path_through(graph, set(group), min(group)))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def path_through(graph, group, start):
    """A shortest way from `start` back to itself inside `group`."""
    paths = {start: [start]}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for other in sorted(graph[node] & group):
                if other == start:
                    return paths[node] + [start]
                if other not in paths:
                    paths[other] = paths[node] + [other]
                    following.append(other)
        frontier = following
    return [start]


def main():
    src, folder = sys.argv[1], sys.argv[2]
    found = cycles(units(src, folder))
    for cycle in found:
        print('%s: include cycle %s' % (folder, ' -> '.join(cycle)))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
