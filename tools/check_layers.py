#!/usr/bin/env python3
"""Checks that the folders include each other in one direction only: the project's areas (platform/
libraries, backend/, server/, app/, host/) and, inside app/, its folders.

Inside app/ each folder has a rank, and its rank holds for everything under it: a file belongs to
the folder of app/ that holds it, with all its sub-folders. A file may include files of its own
folder and of folders of a lower rank; an include of a folder of the same or a higher rank fails the
check. The app-wide records (models/) are the bottom, the composition root (base/) the top.
docs/ARCHITECTURE.md explains the layers.

    python3 tools/check_layers.py [source root]
"""
import os
import re
import sys

# folder of app/ -> rank. A feature that uses another's C++ sits above it.
RANKS = {
    # the app-wide records (models/) and the configuration, services and registries of core/
    "models": 0,
    "core": 1,
    # the app-wide values and helpers every layer above may use (utils/)
    "utils": 2,
    # the theme and the records of the features
    "theme": 3,
    "records": 3,
    # data access (repositories/) and the route table
    "repositories": 4,
    "routes": 4,
    # the views and helpers the features share (Norvind.Ui)
    "ui": 5,
    # the features
    "dictionnaries": 10,
    "bottom_navigation": 10,
    "cleaning": 10,
    "forum": 10,
    "object_scanner": 10,
    "poems": 11,  # its entries are the dictionaries' RecordListModel
    "authentication": 11,  # loads the user's data with bottom_navigation's loader
    "alphabet_list_view": 11,
    "favourites": 11,
    "home": 11,
    "splash": 11,
    "text_translator": 11,
    "about": 12,
    "admin_panel": 12,
    "settings": 12,
    # the composition root: the start-up and the providers of every feature's holders
    "base": 20,
    "entry.cpp": 21,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]([^">]+)[">]')

# area -> rank, for the folders outside app/. The platform's libraries at the bottom (the client
# interfaces and their fronts under every implementation of them: the document store's core, the
# embedded services, the remote client; the installation of those implementations and the store's
# PostgreSQL engine over them), the rules the backends run above them, then the server and the
# application, the host on top.
AREA_RANKS = {
    "platform/sqlite": 0,
    "platform/text": 0,
    "platform/toolkit": 1,
    "platform/engine": 1,
    "platform/supabase": 1,
    "platform/firebase": 1,  # the client interfaces and their fronts: they include no implementation
    "platform/firebase/embedded": 2,
    "platform/firebase/remote": 2,
    "platform/docstore": 2,
    "platform/docstore/postgres": 3,
    "platform/wiring": 3,  # installs the implementations behind the fronts
    "platform/plugins": 4,  # the host's core bridge installs them too
    "backend/dictionary": 5,
    "backend/community": 5,
    "server": 6,
    "app": 6,
    "host": 7,
}
# The first folder of a project-wide include names its area.
INCLUDE_AREAS = {
    "sqlite": "platform/sqlite",
    "text": "platform/text",
    "toolkit": "platform/toolkit",
    "engine": "platform/engine",
    "supabase": "platform/supabase",
    "firebase": "platform/firebase",
    "docstore": "platform/docstore",
    "wiring": "platform/wiring",
    "plugins": "platform/plugins",
    "dictionary": "backend/dictionary",
    "community": "backend/community",
}

# The folders inside a platform library's folder that are areas of their own.
SUB_AREAS = {("docstore", "postgres"), ("firebase", "embedded"), ("firebase", "remote")}


def area_of_file(rel):
    parts = rel.split("/")
    if parts[0] == "platform":
        if tuple(parts[1:3]) in SUB_AREAS and len(parts) > 3:
            return "platform/" + "/".join(parts[1:3])
        return "platform/" + parts[1]
    if parts[0] == "backend":
        return "backend/" + parts[1]
    return parts[0]


def area_of_include(include):
    parts = include.split("/")
    if len(parts) < 2:
        return None
    if tuple(parts[:2]) in SUB_AREAS and len(parts) > 2:
        return "platform/" + "/".join(parts[:2])
    return INCLUDE_AREAS.get(parts[0])


def check(root, tops, ranks, unit_of_file, unit_of_include, include_pattern):
    """Walks the sources under the top folders; returns the includes against the ranks' direction
    (and the files of a folder without rank) and the count of includes per pair of units."""
    failures = []
    edges = {}
    for top in tops:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                src = unit_of_file(rel)
                if src not in ranks:
                    failures.append(f"{rel}: the folder {src}/ has no rank in tools/check_layers.py")
                    continue
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = include_pattern.match(line)
                        dst = unit_of_include(m.group(1)) if m else None
                        if dst not in ranks or dst == src:
                            continue
                        edges.setdefault((src, dst), 0)
                        edges[(src, dst)] += 1
                        if ranks[dst] >= ranks[src]:
                            failures.append(
                                f"{rel}:{number}: {src} (rank {ranks[src]}) includes {m.group(1)} "
                                f"of {dst} (rank {ranks[dst]})")
    return failures, edges


def unit_of(path):
    """The folder of app/ that holds a path relative to app/ (a file or an include): its first part."""
    return path.split("/")[0]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    failures, edges = check(root, ("app",), RANKS, lambda rel: unit_of(os.path.relpath(rel, "app")),
                            lambda include: unit_of(include) if "/" in include else None, INCLUDE)
    area_failures, area_edges = check(root, ("platform", "backend", "server", "app", "host"), AREA_RANKS,
                                      area_of_file, area_of_include, ANY_INCLUDE)
    for failure in failures + area_failures:
        print(failure)
    units = len({u for e in edges for u in e})
    print(f"app/: {len(edges)} dependencies among {units} folders, each ranked with all its sub-folders; "
          f"{len(failures)} against the direction")
    areas = len({u for e in area_edges for u in e})
    print(f"areas: {len(area_edges)} dependencies among {areas} areas; {len(area_failures)} against the direction")
    return 1 if failures or area_failures else 0


if __name__ == "__main__":
    sys.exit(main())
