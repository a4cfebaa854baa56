#!/usr/bin/env python3
"""Checks that the project includes in src/ point down the layers only.

Layers, top to bottom (a file may include its own layer or any layer below):
  host     src/*.cpp                    the R host's hooks
  driver   src/driver/                  argument checks, the implementation table
  engines  src/scalar/ src/vector/ src/bits/  the searches; they never include each other
  base     src/core/ src/output/ src/data/   what every engine uses
One exception: driver/AlgInfo.h, the plain record of run parameters that every
engine and the tuple loop take, may be included from anywhere; it includes
no project header itself. On top of the layer rule, the file-level include
graph must have no cycle.

Prints the folder-level graph. Exits 1 on any violation.
Usage: include_graph.py [SRC_DIR]
"""

import os
import re
import sys

LAYERS = {"host": 3, "driver": 2, "engine": 1, "base": 0}
FOLDER_LAYER = {
    "": "host",
    "driver": "driver",
    "scalar": "engine",
    "vector": "engine",
    "bits": "engine",
    "core": "base",
    "output": "base",
    "data": "base",
}
SHARED_RECORD = "driver/AlgInfo.h"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    return path.split("/")[0] if "/" in path else ""


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src")
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    files[path] = INCLUDE.findall(f.read())

    problems = []
    edges = {}
    for path, includes in sorted(files.items()):
        here = folder_of(path)
        if here not in FOLDER_LAYER:
            problems.append(f"{path}: folder '{here}' has no layer; add it to {__file__}")
            continue
        for target in includes:
            if target not in files:
                problems.append(f"{path}: includes '{target}', which is not a file of src/")
                continue
            there = folder_of(target)
            if there != here:
                label = "AlgInfo.h" if target == SHARED_RECORD else (there or "(src)")
                edges.setdefault(here or "(src)", set()).add(label)
            if path == SHARED_RECORD:
                problems.append(f"{path}: must include no project header, but includes {target}")
            if target == SHARED_RECORD or there not in FOLDER_LAYER:
                continue
            lower = FOLDER_LAYER[there]
            upper = FOLDER_LAYER[here]
            if LAYERS[lower] > LAYERS[upper]:
                problems.append(f"{path} ({upper}) includes {target} ({lower}): points up")
            elif upper == "engine" and lower == "engine" and here != there:
                problems.append(f"{path} includes {target}: engines must not include each other")

    # Cycles in the file graph, by depth-first search.
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in files.get(node, []):
            if target not in files:
                continue
            if state.get(target) == "open":
                cycle = stack[stack.index(target):] + [target]
                problems.append("include cycle: " + " -> ".join(cycle))
            elif target not in state:
                visit(target)
        stack.pop()
        state[node] = "done"

    for node in sorted(files):
        if node not in state:
            visit(node)

    def layer_of(label):
        return FOLDER_LAYER.get("" if label == "(src)" else label, "base")

    print("Include graph of src/ by folder (layer):")
    for here in sorted(edges, key=lambda label: (-LAYERS[layer_of(label)], label)):
        print(f"  {here} ({layer_of(here)}) -> {', '.join(sorted(edges[here]))}")
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
