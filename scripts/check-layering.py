#!/usr/bin/env python3
"""Holds the README's layering table to the real library graph.

    check-layering.py <README.md> <build folder>

Reads the graph that the configure writes (<build>/library-graph.tsv, see
cmake/KelvoLibraryGraph.cmake) and the link commands of <build>/build.ninja,
and fails, saying why, when:
  - the graph of the project's libraries has a cycle, or a link command
    names one archive twice;
  - a library that ships (anything outside test/, unittests/, fuzz/, bench/
    and tools/) is missing from the table, or the table lists a library that
    does not exist;
  - a row's folder or its list of libraries used differs from the graph;
  - a library uses one of a later layer (a layer is a top-level folder; the
    table lists them in order), or one that only tests may use;
  - a library of a layer below the IR layer links MLIR.
"""

import re
import sys
from pathlib import Path

TEST_FOLDERS = ("test/", "unittests/", "fuzz/", "bench/", "tools/")
# The layers that make up the runtime side: they never link MLIR.
NO_MLIR_LAYERS = ("Config", "Support", "Korvo", "Cache", "Runtime")


def read_graph(path):
    graph = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        fields = line.split("\t")
        if len(fields) != 5:
            sys.exit(f"{path}:{number}: expected 5 fields, got {len(fields)}")
        name, kind, folder, uses, outside = fields
        graph[name] = {
            "kind": kind,
            "folder": folder,
            "uses": set(filter(None, uses.split(";"))),
            "outside": set(filter(None, outside.split(";"))),
        }
    return graph


def read_table(readme):
    """The rows of the table under "Which library may use which"."""
    text = readme.read_text()
    start = text.find("### Which library may use which")
    if start < 0:
        sys.exit(f"{readme}: no section 'Which library may use which'")
    rows = {}
    order = []
    in_table = False
    for line in text[start:].splitlines()[1:]:
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or cells[0] in ("library", "") or set(cells[0]) <= set("-"):
            continue
        names = re.findall(r"`([^`]+)`", cells[0])
        folders = re.findall(r"`([^`]+)`", cells[1])
        if len(names) != 1 or len(folders) != 1:
            sys.exit(f"{readme}: row '{line}' must name one library and one "
                     "folder, each in backquotes")
        name = names[0]
        if name in rows:
            sys.exit(f"{readme}: library '{name}' has two rows")
        rows[name] = {
            "folder": folders[0],
            "uses": set(re.findall(r"`([^`]+)`", cells[2])),
        }
        order.append(name)
    return rows, order


def find_cycle(graph):
    """One cycle of the graph as a list of names, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for succ in sorted(graph.get(node, {}).get("uses", ())):
            if state.get(succ) == "open":
                return stack[stack.index(succ):] + [succ]
            if succ not in state:
                cycle = visit(succ)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def repeated_archives(build_ninja):
    """(output, archive) for every link command naming an archive twice."""
    found = []
    output = None
    for line in build_ninja.read_text().splitlines():
        if line.startswith("build ") and "_LINKER__" in line:
            output = line[len("build "):].split(":")[0]
        elif output and line.startswith("  LINK_LIBRARIES = "):
            archives = re.findall(r"\S+\.a\b", line)
            seen = set()
            for archive in archives:
                if archive in seen:
                    found.append((output, archive))
                seen.add(archive)
            output = None
    return found


def layer_of(folder):
    return folder.split("/", 1)[0]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    readme = Path(sys.argv[1])
    build = Path(sys.argv[2])
    graph = read_graph(build / "library-graph.tsv")
    rows, order = read_table(readme)
    problems = []

    cycle = find_cycle(graph)
    if cycle:
        problems.append("library cycle: " + " -> ".join(cycle))
    for output, archive in repeated_archives(build / "build.ninja"):
        problems.append(f"{output} links {archive} twice")

    shipped = {n for n, d in graph.items()
               if not (d["folder"] + "/").startswith(TEST_FOLDERS)}
    for name in sorted(shipped - rows.keys()):
        problems.append(f"library '{name}' ({graph[name]['folder']}) is "
                        "missing from the README's layering table")
    for name in sorted(rows.keys() - shipped):
        problems.append(f"the README's layering table lists '{name}', which "
                        "is not a library that ships")

    layers = []
    for name in order:
        layer = layer_of(rows[name]["folder"])
        if layer not in layers:
            layers.append(layer)
    for name in sorted(shipped & rows.keys()):
        node, row = graph[name], rows[name]
        if node["folder"] != row["folder"]:
            problems.append(f"'{name}' lives in {node['folder']}, the table "
                            f"says {row['folder']}")
        if node["uses"] != row["uses"]:
            extra = sorted(node["uses"] - row["uses"])
            missing = sorted(row["uses"] - node["uses"])
            problems.append(f"'{name}': the table's list of libraries used "
                            f"differs from the graph (uses but not listed: "
                            f"{extra or 'none'}; listed but not used: "
                            f"{missing or 'none'})")
        layer = layer_of(node["folder"])
        for used in sorted(node["uses"]):
            target = graph.get(used)
            if target is None:
                continue
            if (target["folder"] + "/").startswith(TEST_FOLDERS):
                problems.append(f"'{name}' ships but uses the test library "
                                f"'{used}'")
                continue
            used_layer = layer_of(target["folder"])
            if (layer in layers and used_layer in layers
                    and layers.index(used_layer) > layers.index(layer)):
                problems.append(f"'{name}' ({layer}) uses '{used}' of the "
                                f"later layer {used_layer}")
        if layer in NO_MLIR_LAYERS and any(
                lib == "MLIR" or lib.startswith("MLIR") for lib in node["outside"]):
            problems.append(f"'{name}' ({layer}) links MLIR")

    for problem in problems:
        print("check-layering: " + problem, file=sys.stderr)
    if problems:
        return 1
    print(f"check-layering: {len(shipped)} libraries in {len(layers)} layers, "
          "no cycle, table and graph agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
