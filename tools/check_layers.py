#!/usr/bin/env python3
"""The layer check: see tools/check_layers.sh and docs/ARCHITECTURE.md."""
import collections
import json
import os
import re
import shlex
import subprocess
import sys

JOBS = max(1, min(4, len(os.sched_getaffinity(0))))


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def file_key(path):
    """A file by what it is, not by its name: a link and what it names, or two
    hard links, have one key."""
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_dev, st.st_ino


def reply_index(build):
    """CMake's file API reply to the codemodel query (asked here), or None."""
    query = os.path.join(build, ".cmake/api/v1/query/codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    reply = os.path.join(build, ".cmake/api/v1/reply")
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-")) if os.path.isdir(reply) else []
    return os.path.join(reply, index[-1]) if index else None


def build_all(build):
    """The build brought up to date: dral comes after the layers' links and the
    header compiles, and a build that configures anew also answers the query."""
    index = reply_index(build)
    if not index or os.path.getmtime(index) < os.path.getmtime(os.path.join(build, "CMakeCache.txt")):
        r = run(["cmake", build])
        if r.returncode != 0:
            sys.exit(r.stdout + r.stderr + "check_layers: %s could not be configured" % build)
    r = run(["cmake", "--build", build, "-j", str(JOBS), "--target", "dral"])
    if r.returncode != 0:
        sys.exit(r.stdout + r.stderr + "check_layers: the layers could not be built in " + build)


def codemodel(build):
    """The file API reply for the build: its source folder and its targets."""
    reply = os.path.join(build, ".cmake/api/v1/reply")
    with open(reply_index(build)) as f:
        model = [o for o in json.load(f)["objects"] if o["kind"] == "codemodel"][0]
    with open(os.path.join(reply, model["jsonFile"])) as f:
        model = json.load(f)
    targets = {}
    for t in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            targets[t["id"]] = json.load(f)
    return os.path.realpath(model["paths"]["source"]), targets


class Layers:
    """The layers of one build, lowest first as DRAL_LAYERS lists them, the library
    of each (dral<layer>) and the layer of each file of the repository."""

    def __init__(self, build):
        self.build = build
        self.root, targets = codemodel(build)
        by_name = {t["name"]: t for t in targets.values()}
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cached = [line.split("=", 1)[1].strip() for line in f if line.startswith("DRAL_LAYERS:")]
        self.names = [n for n in "".join(cached).split(";") if n]
        self.library = {"dral" + name: n for n, name in enumerate(self.names)}
        if not self.names or not self.library.keys() <= by_name.keys():
            sys.exit("check_layers: %s has no libraries dral<layer> for DRAL_LAYERS (%s) in its cache"
                     % (build, ";".join(self.names)))
        self.rank = {}
        for lib, n in self.library.items():
            for s in by_name[lib]["sources"]:
                self.claim(os.path.join(self.root, s["path"]), n)
        listed = dict(self.rank)
        # A file of a layer's folder that no library lists is of that folder's layer.
        for n, name in enumerate(self.names):
            for folder, _, files in os.walk(os.path.join(self.root, name)):
                for f in files:
                    key = file_key(os.path.join(folder, f))
                    if key not in listed:
                        self.claim(os.path.join(folder, f), n)

    def claim(self, path, n):
        # A file under two names of two layers is of the higher.
        key = file_key(path)
        if key is not None:
            self.rank[key] = max(n, self.rank.get(key, n))

    def of(self, path):
        """The layer rank of a file; None for one outside the repository and the
        build, -1 for one of theirs that belongs to no layer."""
        key = file_key(path)
        if key in self.rank:
            return self.rank[key]
        real = os.path.realpath(path)
        if any(real.startswith(d + "/") for d in (self.root, self.build)):
            return -1
        return None

    def name(self, path):
        def short(p):
            return p[len(self.root) + 1:] if p.startswith(self.root + "/") else p
        given, real = short(os.path.abspath(path)), short(os.path.realpath(path))
        return given if given == real else "%s (a link to %s)" % (given, real)


def compiles(build):
    """Every compile of the build: its source, its output, its folder, its words."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    out = []
    for e in entries:
        words = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        out.append((os.path.normpath(os.path.join(e["directory"], e["file"])),
                    os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1])),
                    e["directory"], words))
    return out


def depfile(obj, folder):
    """The files the make rule of obj.d lists after its target (the compiler's -MD
    output), by their paths from folder."""
    if not os.path.exists(obj + ".d"):
        sys.exit("check_layers: %s has no depfile (%s.d): is it built?" % (obj, obj))
    with open(obj + ".d", "rb") as f:
        text = f.read().decode("utf-8", "surrogateescape").replace("\\\n", " ").split("\n\n")[0]
    files, word, k = [], "", text.index(": ") + 2
    while k < len(text):
        c = text[k]
        if c == "\\" and text[k + 1:k + 2] in (" ", "#", "\\"):
            word += text[k + 1]
            k += 1
        elif c == "$" and text[k + 1:k + 2] == "$":
            word += "$"
            k += 1
        elif c.isspace():
            files.append(word)
            word = ""
        else:
            word += c
        k += 1
    return [os.path.normpath(os.path.join(folder, f)) for f in files + [word] if f]


PRELUDES = {}


def incomplete(words, files):
    """Why a depfile cannot list every file its compile read, or None."""
    flag = [w for w in words if w in ("-MM", "-MMD")]
    if flag:
        return "is compiled with %s, which leaves the headers of system folders out of its depfile" % flag[0]
    # What the compiler reads before any file (GCC: glibc's stdc-predef.h).
    if words[0] not in PRELUDES:
        r = run([words[0], "-x", "c++", "-M", os.devnull])
        PRELUDES[words[0]] = [f for f in r.stdout.replace("\\\n", " ").split()[1:] if f != os.devnull]
    read = {file_key(f) for f in files}
    missing = [f for f in PRELUDES[words[0]] if file_key(f) not in read]
    if missing:
        return ("has a depfile without %s, which the compiler reads before every file: "
                "it leaves headers out" % missing[0])
    return None


Unit = collections.namedtuple("Unit", "path layer obj folder stub source words")


def symbols(objects):
    """Per object its external symbols (name, nm's type letter), from one nm for all:
    nm starts slowly."""
    r = run(["nm", "-P", "-g", "-A"] + objects)
    if r.returncode != 0:
        sys.exit(r.stderr)
    table = {o: [] for o in objects}
    for line in r.stdout.splitlines():
        obj, _, rest = line.rpartition(": ")
        if obj in table and len(rest.split()) >= 2:
            table[obj].append(rest.split()[:2])
    return [table[o] for o in objects]


def check(build, problems):
    build_all(build)
    layers = Layers(build)
    top = len(layers.names) - 1
    stubs = os.path.join(build, "headers") + "/"
    units, pchs = [], {}
    for source, obj, folder, words in compiles(build):
        if obj.endswith((".gch", ".pch")):
            # A precompiled header: judged in each compile that reads it.
            pchs[obj] = (folder, words)
            continue
        real = os.path.realpath(source)
        stub = real if real.startswith(stubs) else None
        path = os.path.join(layers.root, real[len(stubs):-len(".cpp")]) if stub else source
        # A compile into a layer's library is of that layer, whatever its file.
        target = re.search(r"(?:^|/)CMakeFiles/([^/]+)\.dir/", os.path.relpath(obj, build))
        n = layers.library.get(target.group(1)) if target else None
        n = layers.of(path) if n is None else n
        if n is not None and n >= 0:
            units.append(Unit(path, n, obj, folder, stub, source, words))
    label = os.path.basename(build)

    def what(unit):
        own = layers.of(unit.path)
        return layers.name(unit.path) + (" (compiled on its own)" if unit.stub else "") + (
            " (compiled into dral%s)" % layers.names[unit.layer] if own != unit.layer else "")

    # Every file a compile read: its depfile's, and those of the precompiled
    # headers it names (GCC's depfile leaves them out).
    readers = {}
    for unit in units:
        reads = [(f, "") for f in depfile(unit.obj, unit.folder)]
        judged = [(unit.words, [f for f, _ in reads])]
        for w in unit.words:
            w = os.path.normpath(os.path.join(unit.folder, w))
            for pch in {w, w + ".gch"} & pchs.keys():
                folder, words = pchs[pch]
                files = depfile(pch, folder)
                reads += [(f, " (through the precompiled header %s)" % layers.name(w)) for f in files]
                judged.append((words, files))
        why = None if unit.layer == top else next(filter(None, (incomplete(*j) for j in judged)), None)
        if why:
            problems.setdefault("%s, of %s, cannot be judged: it %s" % (
                what(unit), layers.names[unit.layer], why), label)
            continue
        for f, through in reads:
            m = layers.of(f)
            if m is not None and m >= 0:
                readers.setdefault(file_key(f), (f, m, []))[2].append(unit)
            if m is None or unit.layer == top or 0 <= m <= unit.layer or file_key(f) == file_key(unit.source):
                continue
            of = "of " + layers.names[m] if m >= 0 else "of no layer"
            problems.setdefault("%s, of %s, reads %s, %s%s" % (
                what(unit), layers.names[unit.layer], layers.name(f), of, through), label)
    # A file below the shell is judged by a compile of its layer that reads it.
    for f, m, by in readers.values():
        if m < top and min(u.layer for u in by) > m:
            problems.setdefault("%s, of %s, is read only above its layer (by %s), so nothing judges what "
                                "it reads: include it in a compile of %s, or make it a .h that dral%s lists "
                                "(the build compiles each on its own)"
                                % (layers.name(f), layers.names[m], what(by[0]), layers.names[m],
                                   layers.names[m]), label)

    # What the link would take from a higher layer.
    objects = [u for u in units if not u.stub]
    tables = symbols([u.obj for u in objects])
    strong, weak = {}, {}
    for unit, syms in zip(objects, tables):
        for sym, t in syms:
            if t in "WV":
                weak.setdefault(sym, []).append(unit)
            elif (t.isupper() and t != "U") or t in "ui":
                strong.setdefault(sym, []).append(unit)
    bad = []
    for unit, syms in zip(objects, tables):
        for sym, t in syms:
            if t in "Uwv":
                # The link takes a strong definition, else any weak one.
                given = strong.get(sym) or weak.get(sym) or []
                if given and min(u.layer for u in given) > unit.layer:
                    bad.append((unit, sym, given[0], "uses"))
            elif t in "WV":
                higher = [u for u in strong.get(sym, ()) if u.layer > unit.layer]
                if higher:
                    bad.append((unit, sym, higher[0], "defines weakly"))
    names = run(["c++filt"], input="\n".join(b[1] for b in bad)).stdout.splitlines() if bad else []
    for (unit, _, definer, verb), sym in zip(bad, names):
        problems.setdefault("%s, of %s, %s %s, defined in %s, of %s"
                            % (what(unit), layers.names[unit.layer], verb, sym,
                               layers.name(definer.path), layers.names[definer.layer]), label)


def main(args):
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    builds = [os.path.realpath(b) for b in args] or [os.path.join(here, b) for b in ("build", "build-asan")]
    for build in builds:
        if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            sys.exit("check_layers: %s is not a configured build directory: run make test "
                     "(it configures build and build-asan) or cmake -S <source> -B %s first"
                     % (build, build))
    problems = {}
    for build in builds:
        check(build, problems)
    if not problems:
        print("layers: ok")
        return 0
    print("what reaches above its layer:", file=sys.stderr)
    for p in sorted(problems):
        print("%s (%s)" % (p, problems[p]), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
