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

# What a lower layer may reach from above: the process-wide services of shell/ (to
# board/ and search/) and the two search tables the Board owns (to board/). Their
# own sources are of the lowest layer and reach only it, or what is named beside the
# service here (options reads dral.ini through the ini file reader). Each name
# stands for its header (.h) and its source (.cpp).
SERVICES = {"shell/console": (), "shell/options": ("shell/inifile",), "shell/input": (),
            "shell/basic_stuff": (), "shell/stringtools": ()}
TABLES = {"search/hash", "search/phash"}


def files_of(names):
    return {n + ext for n in names for ext in (".h", ".cpp")}


SERVICE_FILES = files_of(SERVICES)
PART_FILES = files_of(p for parts in SERVICES.values() for p in parts)
TABLE_FILES = files_of(TABLES)
LOW = ("board", "service", "part", "table")
JOBS = max(1, min(4, len(os.sched_getaffinity(0))))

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
        self.pch = set()  # CMake's precompiled-header files: passed through
        self.kinds = {}

    def name(self, real):
        """A real path relative to the root, or as it is if outside."""
        if real.startswith(self.root + "/"):
            return real[len(self.root) + 1:]
        return real

    def in_build(self, real):
        if any(real == d or real.startswith(d + "/") for d in self.builds):
            return True
        top = self.name(real).split("/")[0]
        return real.startswith(self.root + "/") and \
            os.path.exists(os.path.join(self.root, top, "CMakeCache.txt"))

    def kind(self, real):
        """board, service, part (of a service), table, search, shell, build (a file
        of a build directory) or through (outside the repository or outside its
        three folders: judged by what it reaches)."""
        if real not in self.kinds:
            self.kinds[real] = self.find_kind(real)
        return self.kinds[real]

    def find_kind(self, real):
        if real in self.pch:
            return "through"
        if self.in_build(real):
            return "build"
        n = self.name(real)
        if n.startswith("board/"):
            return "board"
        for k, files in (("service", SERVICE_FILES), ("part", PART_FILES), ("table", TABLE_FILES)):
            if n in files:
                return k
        for k in ("search", "shell"):
            if n.startswith(k + "/"):
                return k
        return "through"


def layer(kind):
    return "low" if kind in LOW else kind


def may_reach(frm, to):
    """Whether a file of kind frm (of board/ or search/) may include one of kind to."""
    if to in ("board", "service", "table"):
        return True
    if to == "part":
        return frm in ("service", "part")
    return to == "search" and frm == "search"


def engine_targets(build):
    """dral and the libraries it is built from (CMake's file API): per target its
    name and its compiled sources, absolute."""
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
    engine = []
    for i in sorted(seen, key=lambda i: targets[i]["name"]):
        t = targets[i]
        engine.append((t["name"], [os.path.normpath(os.path.join(source_dir, s["path"]))
                                   for s in t["sources"] if "compileGroupIndex" in s]))
    return source_dir, engine


def compile_units(build, engine):
    """Every compile of the engine: per target and source, the source, the target,
    the command's directory and words, and its object file. The sources of CMake's
    precompiled headers are left out (returned apart)."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    by_file = {}
    for e in entries:
        words = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        obj = os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1]))
        by_file.setdefault(os.path.normpath(e["file"]), []).append((e["directory"], words, obj))
    units, skipped = [], []
    for target, sources in engine:
        for s in sources:
            if os.path.realpath(s) == os.path.join(build, "CMakeFiles", target + ".dir",
                                                   "cmake_pch.hxx.cxx"):
                skipped.append(s)
                continue
            found = [u for u in by_file.get(s, []) if "/CMakeFiles/%s.dir/" % target in u[2]]
            if not found:
                sys.exit("check_layers: no compile command for %s of %s in %s" % (s, target, build))
            for u in found:
                units.append((s, target) + u)
    return units, skipped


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
    try:
        # The second time without the header the compiler includes before every
        # file (stdc-predef.h), which it would skip as already seen.
        for extra in ([], ["-ffreestanding"]):
            r = run(cmd[:-1] + extra + [stub], cwd=directory)
            for line in r.stderr.splitlines():
                if line.startswith(". "):
                    return line[2:]
    finally:
        os.unlink(stub)
    raise Unfollowable("%s: %s could not be found again" % (includer, directive))


def depfile(path):
    """The files a make rule lists after its target (the compiler's -MD output)."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "surrogateescape").replace("\\\n", " ")
    rule = text.split("\n\n")[0]
    i = rule.index(": ")
    files, word, k = [], "", i + 2
    while k < len(rule):
        c = rule[k]
        if c == "\\" and k + 1 < len(rule) and rule[k + 1] in " #\\":
            word += rule[k + 1]
            k += 1
        elif c == "$" and rule[k + 1:k + 2] == "$":
            word += "$"
            k += 1
        elif c.isspace():
            if word:
                files.append(word)
            word = ""
        else:
            word += c
        k += 1
    if word:
        files.append(word)
    return files


def judge_reach(project, graph, where, problems):
    """Each file of board/ or search/ in one compile's include graph, with what it
    reaches through files outside the three folders (outside the repository too);
    a file of the three folders is judged on its own."""
    for f in graph:
        frm = project.kind(f)
        if layer(frm) not in ("low", "search"):
            continue
        todo = [(g, None) for g in graph[f]]
        seen = set()
        while todo:
            g, via = todo.pop()
            if g in seen:
                continue
            seen.add(g)
            to = project.kind(g)
            if to == "through":
                todo += [(h, via or g) for h in graph.get(g, ())]
            elif to == "build" or not may_reach(frm, to):
                key = "%s: %s" % (project.name(f), project.name(g))
                if via:
                    key += " through " + project.name(via)
                problems.setdefault(key, where)


BUILTIN = {}


def builtin(compiler):
    """The compiler's own include directories (its system headers)."""
    if compiler not in BUILTIN:
        r = run([compiler, "-x", "c++", "-E", "-v", os.devnull])
        lines = r.stderr.splitlines()
        start = [i for i, line in enumerate(lines) if line.startswith("#include <...>")]
        dirs = []
        for line in lines[start[0] + 1 if start else len(lines):]:
            if not line.startswith(" "):
                break
            dirs.append(os.path.realpath(line.strip()))
        BUILTIN[compiler] = dirs
    return BUILTIN[compiler]


def in_dirs(real, dirs):
    return any(real.startswith(d + "/") for d in dirs)


def check_includes(project, build, units, problems):
    label = os.path.basename(build)
    with tempfile.TemporaryDirectory() as scratch:
        def tree(job):
            n, (source, _, directory, words, _) = job
            out = os.path.join(scratch, "%d.i" % n)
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
        graphs, probes = [], {}
        with ThreadPoolExecutor(JOBS) as pool:
            for unit, (edges, skipped) in zip(units, pool.map(tree, enumerate(units))):
                source, _, directory, words, _ = unit
                graph = {real(directory, source): set()}
                for a, b in edges:
                    ra, rb = real(directory, a), real(directory, b)
                    graph.setdefault(ra, set()).add(rb)
                    graph.setdefault(rb, set())
                graphs.append(graph)
                for a, directive in skipped:
                    ra = real(directory, a)
                    k = project.kind(ra)
                    if k in ("shell", "build") or (k == "through" and in_dirs(ra, builtin(words[0]))):
                        continue
                    probe_words = preprocessor_words(words, source, drop_forced=True)
                    key = (directory, tuple(probe_words), os.path.dirname(a), directive)
                    probes.setdefault(key, []).append((graph, ra, a))
            keys = list(probes)
            found = pool.map(lambda k: resolve(k[0], list(k[1]), probes[k][0][2], k[3], scratch), keys)
            for key, b in zip(keys, found):
                rb = real(key[0], b)
                for graph, ra, _ in probes[key]:
                    graph[ra].add(rb)
                    graph.setdefault(rb, set())
        for unit, graph in zip(units, graphs):
            source, target, directory, _, obj = unit
            name = project.name(os.path.realpath(source))
            where = "in %s of %s, %s" % (name, target, label)
            judge_reach(project, graph, where, problems)
            # The build's depfile: what the compile that ran read. A file of the
            # three folders (or of a build) that the replay did not read was not
            # judged: the command that ran is not the one the build lists.
            if not os.path.exists(obj + ".d"):
                sys.exit("check_layers: %s has no depfile (%s.d): the check reads the "
                         "build's depfiles" % (obj, obj))
            for p in depfile(obj + ".d"):
                rp = real(directory, p)
                if rp not in graph and project.kind(rp) != "through" \
                        and rp[:-len(".gch")] not in project.pch:
                    problems.setdefault("%s: %s, read as the build's depfile says, not by "
                                        "the check's replay of the command"
                                        % (name, project.name(rp)), where)


def check_symbols(project, build, units, problems):
    """Every symbol an object of board/ (search/) uses from another object of the
    engine is defined by one of the same or a lower layer; none it defines weakly
    is defined by a higher one."""
    def kind(source):
        return layer(project.kind(os.path.realpath(source)))

    def symbols(obj):
        if not os.path.exists(obj):
            sys.exit("check_layers: %s missing" % obj)
        r = run(["nm", "-P", obj])
        if r.returncode != 0:
            sys.exit(r.stderr)
        return [line.split()[:2] for line in r.stdout.splitlines() if len(line.split()) >= 2]

    with ThreadPoolExecutor(JOBS) as pool:
        tables = list(pool.map(symbols, [u[4] for u in units]))
    strong, weak = {}, {}
    for unit, syms in zip(units, tables):
        for sym, t in syms:
            if t in "Uwv" or not (t.isupper() or t in "ui"):
                continue
            (weak if t in "WV" else strong).setdefault(sym, []).append(unit[0])
    allowed = {"low": {"low"}, "search": {"low", "search"}}
    bad = []
    for unit, syms in zip(units, tables):
        mine = kind(unit[0])
        if mine not in allowed:
            continue
        for sym, t in syms:
            if t in "Uwv":
                definers = strong.get(sym) or weak.get(sym) or []
                if definers and not any(kind(d) in allowed[mine] for d in definers):
                    bad.append((unit[0], sym, definers[0], ""))
            elif t in "WV":
                # A weak definition gives way to a strong one of a higher layer.
                higher = [d for d in strong.get(sym, []) if kind(d) not in allowed[mine]]
                if higher:
                    bad.append((unit[0], sym, higher[0], "; weakly defined here"))
    if bad:
        names = run(["c++filt"], input="\n".join(b[1] for b in bad)).stdout.splitlines()
        for (source, _, definer, note), sym in zip(bad, names):
            key = "%s: %s (defined in %s%s)" % (project.name(os.path.realpath(source)), sym,
                                                project.name(os.path.realpath(definer)), note)
            problems.setdefault(key, os.path.basename(build))


def main(args):
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    builds = [os.path.realpath(b) for b in args] or \
        [os.path.join(here, "build"), os.path.join(here, "build-asan")]
    problems = {}
    root = None
    for build in builds:
        if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            sys.exit("check_layers: %s is not a configured build directory: run make test "
                     "(it configures build and build-asan) or cmake -S <source> -B %s first"
                     % (build, build))
    for build in builds:
        source_dir, engine = engine_targets(build)
        if root not in (None, os.path.realpath(source_dir)):
            sys.exit("check_layers: the builds are of different trees")
        root = os.path.realpath(source_dir)
        project = Project(root, builds)
        r = run(["cmake", "--build", build, "--target", "dral", "-j", str(JOBS)])
        if r.returncode != 0:
            sys.exit(r.stdout + r.stderr + "check_layers: dral could not be built in " + build)
        units, skipped = compile_units(build, engine)
        # CMake's cmake_pch.hxx.cxx compiles cmake_pch.hxx, which each source of the
        # target includes first.
        project.pch |= {os.path.realpath(os.path.splitext(s)[0]) for s in skipped}
        for s in skipped:
            print("check_layers: note: %s, a precompiled header, is skipped: what it includes "
                  "is judged in each compile that uses it" % project.name(os.path.realpath(s)),
                  file=sys.stderr)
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
