#!/usr/bin/env python3
"""Runs clang-tidy over the files of a compile database, skipping a file whose last clean analysis
had the same input: the source and every header it includes (their contents), the compile command,
the .clang-tidy configuration, the header filter and the clang-tidy version. Only clean results are
remembered, so a finding is reported again on every run until it is fixed.

  tidy_cached.py <source root> <build folder> <source regex> <header filter> <jobs>

The headers of a file are the ones Ninja recorded when it compiled it (`ninja -t deps`), so a rerun
reads each header once instead of preprocessing every file; a file without a valid record (not built,
or built by another generator) is preprocessed instead. The cache lives in $NORVIND_TIDY_CACHE
(default ~/.cache/norvind-tidy).

The inputs of the last analysis that found nothing in any file are kept in the repository
(tools/tidy_clean.txt, written with NORVIND_TIDY_RECORD=1 after a run without findings), so a clone
with an empty cache, as CI starts, analyses only the files whose input has changed since then."""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile


def arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def preprocess_command(args):
    """The compile command turned into one that writes the preprocessed source to standard output."""
    out = [args[0]]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-o"):
            continue
        out.append(arg)
    # Comments kept (a NOLINT is one) and line markers kept (NOLINTNEXTLINE and the findings name lines).
    return out + ["-E", "-C"]


def ninja_dependencies(build):
    """Each object's recorded inputs, as Ninja saw them at its last compile; only valid records."""
    run = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True)
    found, current = {}, None
    for line in run.stdout.splitlines() if run.returncode == 0 else []:
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            target, _, state = line.partition(": #deps")
            current = [] if state.rstrip().endswith("(VALID)") else None
            if current is not None:
                found[os.path.normpath(os.path.join(build, target))] = current
        elif current is not None:
            current.append(os.path.normpath(os.path.join(build, line.strip())))
    return found


def object_of(entry):
    args = arguments(entry)
    for i, arg in enumerate(args):
        if arg == "-o" and i + 1 < len(args):
            return os.path.normpath(os.path.join(entry["directory"], args[i + 1]))
        if arg.startswith("-o") and len(arg) > 2:
            return os.path.normpath(os.path.join(entry["directory"], arg[2:]))
    return None


class ContentHashes:
    """One digest per file read, shared by every file that includes it."""

    def __init__(self, root):
        self.root = root.encode()
        self.known = {}

    def __call__(self, path):
        if path not in self.known:
            try:
                with open(path, "rb") as f:
                    self.known[path] = hashlib.sha256(f.read().replace(self.root, b"@ROOT@")).hexdigest()
            except OSError:
                self.known[path] = None
        return self.known[path]


def fingerprint(entry, salt, root, recorded, contents):
    """The input of one analysis, with the checkout's own folder left out so that clones share it."""
    args = arguments(entry)
    inputs = recorded.get(object_of(entry))
    if inputs and os.path.normpath(entry["file"]) in inputs:
        digests = [contents(path) for path in inputs]
        if None not in digests:
            digest = hashlib.sha256(salt)
            digest.update(" ".join(args).replace(root, "@ROOT@").encode())
            for path, content in zip(inputs, digests):
                digest.update(f"{path.replace(root, '@ROOT@')}\0{content}\n".encode())
            return "deps-" + digest.hexdigest()
    pre = subprocess.run(preprocess_command(args), cwd=entry["directory"], capture_output=True)
    if pre.returncode != 0:
        return None  # analysed every time: clang-tidy reports what went wrong
    digest = hashlib.sha256(salt)
    digest.update(" ".join(args).replace(root, "@ROOT@").encode())
    digest.update(pre.stdout.replace(root.encode(), b"@ROOT@"))
    return digest.hexdigest()


def without_gcc_only_flags(entry):
    """Clang has no -fcoroutines (GCC's switch; clang enables coroutines with C++20 alone)."""
    entry = dict(entry)
    if "command" in entry:
        entry["command"] = entry["command"].replace(" -fcoroutines", "")
    if "arguments" in entry:
        entry["arguments"] = [a for a in entry["arguments"] if a != "-fcoroutines"]
    return entry


def main():
    root, build, source_regex, header_filter, jobs = sys.argv[1:6]
    cache = os.environ.get("NORVIND_TIDY_CACHE", os.path.expanduser("~/.cache/norvind-tidy"))
    os.makedirs(cache, exist_ok=True)
    tidy = os.environ.get("CLANG_TIDY", "clang-tidy")
    version = subprocess.run([tidy, "--version"], capture_output=True, text=True).stdout
    config = open(os.path.join(root, ".clang-tidy"), encoding="utf-8").read()
    salt = (version + header_filter.replace(root, "@ROOT@") + config).encode()
    pattern = re.compile(source_regex)
    entries = [e for e in json.load(open(os.path.join(build, "compile_commands.json"))) if pattern.search(e["file"])]

    recorded = ninja_dependencies(build)
    contents = ContentHashes(root)
    record_path = os.path.join(root, "tools", "tidy_clean.txt")
    try:
        with open(record_path, encoding="ascii") as f:
            known_clean = {line.strip() for line in f if line.strip()}
    except OSError:
        known_clean = set()
    keys = []

    with tempfile.TemporaryDirectory() as db:
        with open(os.path.join(db, "compile_commands.json"), "w") as out:
            json.dump([without_gcc_only_flags(e) for e in entries], out)

        def check(entry):
            key = fingerprint(entry, salt, root, recorded, contents)
            keys.append(key)
            marker = os.path.join(cache, key[-2:], key) if key else None
            if key in known_clean or (marker and os.path.exists(marker)):
                return "cached", ""
            run = subprocess.run([tidy, "-quiet", "-p", db, "-header-filter=" + header_filter, entry["file"]],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                noise = re.compile(r"^(\d+ warnings? generated\.|Suppressed .*|Use -header-filter.*|)$")
                text = run.stdout + run.stderr
                return "findings", "\n".join(line for line in text.splitlines() if not noise.match(line)) + "\n"
            if marker:
                os.makedirs(os.path.dirname(marker), exist_ok=True)
                open(marker, "w").close()
            return "clean", ""

        counts = {"cached": 0, "clean": 0, "findings": 0}
        with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
            for outcome, output in pool.map(check, entries):
                counts[outcome] += 1
                sys.stdout.write(output)
    print(f"clang-tidy: {len(entries)} files: {counts['clean']} analysed clean, {counts['cached']} unchanged since "
          f"a clean analysis, {counts['findings']} with findings")
    if counts["findings"]:
        return 1
    if os.environ.get("NORVIND_TIDY_RECORD") == "1":
        with open(record_path, "w", encoding="ascii") as f:
            f.writelines(key + "\n" for key in sorted(k for k in keys if k))
        print(f"clang-tidy: the inputs of the {len(keys)} clean files are recorded in {record_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
