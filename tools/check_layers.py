#!/usr/bin/env python3
"""The layer check: see tools/check_layers.sh."""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# What a lower folder may reach from above: the process-wide services of shell/
# (to board/ and search/) and the two search tables the Board owns (to board/).
SERVICES = {"shell/console.h", "shell/options.h", "shell/input.h",
            "shell/basic_stuff.h", "shell/stringtools.h"}
TABLES = {"search/hash.h", "search/phash.h"}
# The objects of those: the source beside each header.
SERVICE_SOURCES = {h[:-2] + ".cpp" for h in SERVICES}
TABLE_SOURCES = {h[:-2] + ".cpp" for h in TABLES}
JOBS = 3

MARKER = re.compile(r'# \d+ "((?:[^"\\]|\\.)*)"((?: [1-4])*)$')
DIRECTIVE = re.compile(r'#(include|include_next|import) ')


class Unfollowable(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def unescape(s):
    # line markers escape backslash, quote and what is not printable (octal)
    return re.sub(rb'\\([0-7]{3}|.)',
                  lambda m: bytes([int(m[1], 8)]) if len(m[1]) == 3 else m[1],
                  s.encode("utf-8", "surrogateescape")).decode("utf-8", "surrogateescape")


class Project:
    def __init__(self, root, builds):
        self.root = root
        self.builds = builds

    def name(self, real):
        """A real path relative to the root, or as it is if outside."""
        if real.startswith(self.root + "/"):
            return real[len(self.root) + 1:]
        return real

    def inside(self, real):
        return any(real == d or real.startswith(d + "/") for d in [self.root] + self.builds)

    def kind(self, real):
        """low (board/, the services, the tables), search, shell, outside or other."""
        if not self.inside(real):
            return "outside"
        n = self.name(real)
        if n in SERVICES or n in TABLES or n.startswith("board/"):
            return "low"
        if n.startswith("search/"):
            return "search"
        if n.startswith("shell/"):
            return "shell"
        return "other"

    def may_include(self, includer, included):
        k = self.kind(includer)
        if k not in ("low", "search"):
            return True
        d = self.kind(included)
        if d in ("outside", "low"):
            return True
        return k == "search" and d == "search"


def engine_sources(build):
    """The compiled sources of dral and of the libraries it is built from (CMake's
    file API), absolute, as the build names them."""
    query = os.path.join(build, ".cmake/api/v1/query/codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    r = run(["cmake", build])
    if r.returncode != 0:
        sys.exit(r.stdout + r.stderr + "check_layers: %s could not be configured" % build)
    reply = os.path.join(build, ".cmake/api/v1/reply")
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1]
    with open(os.path.join(reply, index)) as f:
        codemodel = [o for o in json.load(f)["objects"] if o["kind"] == "codemodel"][0]
    with open(os.path.join(reply, codemodel["jsonFile"])) as f:
        model = json.load(f)
    source_dir = model["paths"]["source"]
    targets = {}
    for t in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            targets[t["id"]] = json.load(f)
    todo = [i for i, t in targets.items() if t["name"] == "dral"]
    seen = set()
    while todo:
        i = todo.pop()
        if i in seen:
            continue
        seen.add(i)
        todo += [d["id"] for d in targets[i].get("dependencies", [])
                 if targets[d["id"]]["type"].endswith("LIBRARY")]
    sources = []
    for i in seen:
        for s in targets[i]["sources"]:
            if "compileGroupIndex" in s:
                sources.append(os.path.normpath(os.path.join(source_dir, s["path"])))
    return source_dir, sorted(sources)


def compile_units(build, sources):
    """Per source: its directory, the command's words and its object file."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    by_file = {}
    for e in entries:
        words = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        obj = words[words.index("-o") + 1]
        by_file.setdefault(os.path.normpath(e["file"]), []).append(
            (e["directory"], words, os.path.join(e["directory"], obj)))
    units = []
    for s in sources:
        found = [u for u in by_file.get(s, []) if "/dralcore.dir/" in u[2] or "/dral.dir/" in u[2]]
        found = found or by_file.get(s, [])
        if not found:
            sys.exit("check_layers: no compile command for %s in %s" % (s, build))
        units.append((s,) + found[0])
    return units


def preprocessor_words(words, file, drop_forced=False):
    """The command less what writes its output, its warnings made silent."""
    out = []
    skip = False
    for w in words[1:]:
        if skip:
            skip = False
        elif w in ("-o", "-MF", "-MT", "-MQ") or (drop_forced and w in ("-include", "-imacros")):
            skip = True
        elif w in ("-c", "-MD", "-MMD", file) or w.startswith("-Werror") \
                or (drop_forced and (w.startswith("-include") or w.startswith("-imacros"))):
            pass
        else:
            out.append(w)
    return [words[0]] + out


def include_tree(path):
    """From preprocessed output with the include directives kept (-E -dI): the edges
    (includer, included) of every header the compiler entered, and (includer,
    directive) for every include it skipped as already seen (a guard, #pragma once).
    Paths as the compiler opened them."""
    edges, skipped = [], []
    stack = []
    # The command line's own includes come before the main file (and after the
    # working directory that -g names).
    prelude, command_line = True, False
    pending = None
    with open(path, "rb") as f:
        for raw in f:
            if not raw.startswith(b"#"):
                if pending is not None and raw.strip():
                    skipped.append(pending)
                    pending = None
                continue
            line = raw.decode("utf-8", "surrogateescape").rstrip("\n")
            if DIRECTIVE.match(line):
                if pending is not None:
                    skipped.append(pending)
                pending = (stack[-1], line)
                continue
            m = MARKER.match(line)
            if not m:
                if pending is not None:
                    skipped.append(pending)
                    pending = None
                continue
            name, flags = unescape(m[1]), m[2].split()
            if not stack:
                stack.append(name)
            elif "1" in flags:
                if pending is not None:
                    edges.append((pending[0], name))
                    pending = None
                elif prelude and len(stack) == 1:
                    edges.append((stack[0], name))
                else:
                    raise Unfollowable("a line marker that enters %s" % name)
                stack.append(name)
            elif "2" in flags:
                if pending is not None:
                    skipped.append(pending)
                    pending = None
                stack.pop()
                if not stack:
                    raise Unfollowable("a line marker that leaves the main file")
            elif name == "<command-line>":
                command_line = True
            elif command_line and len(stack) == 1 and name != "<built-in>":
                prelude = False
    if pending is not None:
        skipped.append(pending)
    if len(stack) != 1:
        raise Unfollowable("unbalanced line markers")
    return edges, skipped


def resolve(directory, words, includer, directive, scratch):
    """The file a skipped include names: the compiler finds it again from a file
    that holds only that directive, searching the includer's folder first as it
    does for the includer."""
    if directive.startswith("#include_next"):
        raise Unfollowable("#include_next of an already included header: " + directive)
    fd, stub = tempfile.mkstemp(suffix=".cpp", dir=os.path.join(scratch, "probe"))
    with os.fdopen(fd, "w") as f:
        f.write(directive + "\n")
    folder = os.path.dirname(os.path.join(directory, includer))
    cmd = [words[0], "-iquote", folder] + words[1:] + ["-w", "-E", "-H", "-o", os.devnull, stub]
    r = run(cmd, cwd=directory)
    os.unlink(stub)
    for line in r.stderr.splitlines():
        if line.startswith(". "):
            return line[2:]
    raise Unfollowable("%s: %s could not be found again" % (includer, directive))


def check_includes(project, build, units, problems):
    label = os.path.basename(build)
    with tempfile.TemporaryDirectory() as scratch:
        def tree(unit):
            source, directory, words, _ = unit
            out = os.path.join(scratch, "%d.i" % units.index(unit))
            cmd = preprocessor_words(words, source) + ["-w", "-E", "-dI", "-o", out, source]
            r = run(cmd, cwd=directory)
            if r.returncode != 0:
                raise Unfollowable(r.stderr)
            try:
                return include_tree(out)
            finally:
                os.unlink(out)

        def real(directory, p):
            return os.path.realpath(os.path.join(directory, p))

        os.mkdir(os.path.join(scratch, "probe"))
        probes = {}
        with ThreadPoolExecutor(JOBS) as pool:
            for unit, result in zip(units, pool.map(tree, units)):
                source, directory, words, _ = unit
                edges, skipped = result
                where = "in %s, %s" % (project.name(os.path.realpath(source)), label)
                for a, b in edges:
                    ra, rb = real(directory, a), real(directory, b)
                    if not project.may_include(ra, rb):
                        problems.setdefault("%s: %s" % (project.name(ra), project.name(rb)), where)
                for a, directive in skipped:
                    ra = real(directory, a)
                    if project.kind(ra) in ("low", "search"):
                        probe_words = preprocessor_words(words, source, drop_forced=True)
                        key = (directory, tuple(probe_words), os.path.dirname(a), directive)
                        probes.setdefault(key, []).append((ra, a, where))
            keys = list(probes)
            found = pool.map(lambda k: resolve(k[0], list(k[1]), probes[k][0][1], k[3], scratch), keys)
            for key, b in zip(keys, found):
                rb = real(key[0], b)
                for ra, _, where in probes[key]:
                    if not project.may_include(ra, rb):
                        problems.setdefault("%s: %s" % (project.name(ra), project.name(rb)), where)


def check_symbols(project, build, units, problems):
    """Every symbol an object of board/ (search/) uses from another object of the
    engine is defined by one of board/ (or search/) or a service."""
    def folder(source):
        n = project.name(os.path.realpath(source))
        if n in SERVICE_SOURCES:
            return "service"
        if n in TABLE_SOURCES:
            return "table"
        return n.split("/")[0] if "/" in n else "other"

    def symbols(obj):
        if not os.path.exists(obj):
            sys.exit("check_layers: %s missing" % obj)
        r = run(["nm", "-P", obj])
        if r.returncode != 0:
            sys.exit(r.stderr)
        return [line.split()[:2] for line in r.stdout.splitlines() if len(line.split()) >= 2]

    with ThreadPoolExecutor(JOBS) as pool:
        tables = list(pool.map(symbols, [u[3] for u in units]))
    strong, weak = {}, {}
    for unit, syms in zip(units, tables):
        for sym, t in syms:
            if t in "Uwv" or not (t.isupper() or t in "ui"):
                continue
            (weak if t in "WV" else strong).setdefault(sym, []).append(unit[0])
    allowed = {"board": {"board", "table", "service"},
               "search": {"board", "search", "table", "service"}}
    bad = []
    for unit, syms in zip(units, tables):
        mine = folder(unit[0])
        if mine == "table":
            mine = "search"
        if mine not in allowed:
            continue
        for sym, t in syms:
            if t not in "Uwv":
                continue
            definers = strong.get(sym) or weak.get(sym) or []
            if definers and not any(folder(d) in allowed[mine] for d in definers):
                bad.append((unit[0], sym, definers[0]))
    if bad:
        names = run(["c++filt"], input="\n".join(b[1] for b in bad)).stdout.splitlines()
        for (source, _, definer), sym in zip(bad, names):
            key = "%s: %s (defined in %s)" % (project.name(os.path.realpath(source)), sym,
                                              project.name(os.path.realpath(definer)))
            problems.setdefault(key, os.path.basename(build))


def main(args):
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    builds = [os.path.realpath(b) for b in args] or \
        [os.path.join(here, "build"), os.path.join(here, "build-asan")]
    problems = {}
    root = None
    for build in builds:
        source_dir, sources = engine_sources(build)
        if root not in (None, os.path.realpath(source_dir)):
            sys.exit("check_layers: the builds are of different trees")
        root = os.path.realpath(source_dir)
        project = Project(root, builds)
        r = run(["cmake", "--build", build, "--target", "dral", "-j", str(JOBS)])
        if r.returncode != 0:
            sys.exit(r.stdout + r.stderr + "check_layers: dral could not be built in " + build)
        units = compile_units(build, sources)
        for source, *_ in units:
            real = os.path.realpath(source)
            if project.name(real).split("/")[0] not in ("board", "search", "shell"):
                problems.setdefault("%s: a source of the engine outside board/, search/ and shell/"
                                    % project.name(real), os.path.basename(build))
        try:
            check_includes(project, build, units, problems)
        except Unfollowable as e:
            sys.exit("check_layers: the includes could not be followed: %s" % e)
        check_symbols(project, build, units, problems)
    if not problems:
        print("layers: ok")
        return 0
    print("files that reach past the allowed services above their layer:", file=sys.stderr)
    for p in sorted(problems):
        print("%s (%s)" % (p, problems[p]), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
