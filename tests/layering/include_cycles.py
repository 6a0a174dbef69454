#!/usr/bin/env python3
"""The include graph of a source tree's folders: include_cycles.py ROOT [--dot].

A folder depends on another when one of its files includes "OTHER/...". Prints every cycle (one
line per folder it passes through, with a file that makes the step) and exits 1 when there is one;
with --dot, prints the graph in Graphviz's language instead and exits 0.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)


def folder_graph(root):
    folders = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))
    edges = {f: {} for f in folders}  # folder -> {folder it includes: a file that does}
    for f in folders:
        for dirpath, _, files in os.walk(os.path.join(root, f)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as src:
                    for target in INCLUDE.findall(src.read()):
                        if target in edges and target != f:
                            edges[f].setdefault(target, os.path.relpath(path, root))
    return edges


def cycles(edges):
    """Tarjan's strongly connected components with more than one folder, each as a closed walk."""
    index, low, stack, on, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                found.append((walk(edges, sorted(comp)), sorted(comp)))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def walk(edges, comp):
    """A shortest way from the component's first folder back to itself, inside the component."""
    start, members = comp[0], set(comp)
    prev, frontier = {start: None}, [start]
    while frontier:
        nxt = []
        for v in frontier:
            for w in sorted(edges[v]):
                if w == start:
                    path = [v]
                    while prev[path[-1]] is not None:
                        path.append(prev[path[-1]])
                    return list(reversed(path)) + [start]
                if w in members and w not in prev:
                    prev[w] = v
                    nxt.append(w)
        frontier = nxt
    return comp


def main(argv):
    if len(argv) < 2:
        print("usage: include_cycles.py ROOT [--dot]", file=sys.stderr)
        return 2
    edges = folder_graph(argv[1])
    if "--dot" in argv[2:]:
        print("digraph includes {")
        for f in sorted(edges):
            print(f'  "{f}";')
            for t in sorted(edges[f]):
                print(f'  "{f}" -> "{t}";')
        print("}")
        return 0
    found = cycles(edges)
    for c, comp in found:
        print("include cycle: " + " -> ".join(c) + " (folders that include each other: " + ", ".join(comp) + ")")
        for a, b in zip(c, c[1:]):
            print(f"  {a} -> {b}: {edges[a][b]}")
    if found:
        return 1
    print(f"{len(edges)} folders, no include cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
