#!/usr/bin/env python3
"""The layer check: see tools/check_layers.sh and docs/ARCHITECTURE.md."""
import json
import os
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


def codemodel(build):
    """CMake's file API reply for the build: its source folder and its targets."""
    query = os.path.join(build, ".cmake/api/v1/query/codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    r = run(["cmake", build])
    if r.returncode != 0:
        sys.exit(r.stdout + r.stderr + "check_layers: %s could not be configured" % build)
    reply = os.path.join(build, ".cmake/api/v1/reply")
    with open(os.path.join(reply, sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1])) as f:
        model = [o for o in json.load(f)["objects"] if o["kind"] == "codemodel"][0]
    with open(os.path.join(reply, model["jsonFile"])) as f:
        model = json.load(f)
    targets = {}
    for t in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            targets[t["id"]] = json.load(f)
    return os.path.realpath(model["paths"]["source"]), targets


class Layers:
    """The layers of one build: the libraries its layer_* programs link, lowest
    first, and the layer of each file of the repository."""

    def __init__(self, build):
        self.build = build
        self.root, targets = codemodel(build)
        by_name = {t["name"]: t for t in targets.values()}
        # layer_<name> links the library dral<name>, which depends on every one below it.
        libraries = sorted((by_name["dral" + t[len("layer_"):]] for t in by_name if t.startswith("layer_")),
                           key=lambda t: len(t.get("dependencies", ())))
        self.names = [t["name"][len("dral"):] for t in libraries]
        self.rank = {}
        for n, t in enumerate(libraries):
            for s in t["sources"]:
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
    """Every compile of the build: its source, its object and its folder."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    out = []
    for e in entries:
        words = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        out.append((os.path.normpath(os.path.join(e["directory"], e["file"])),
                    os.path.normpath(os.path.join(e["directory"], words[words.index("-o") + 1])),
                    e["directory"]))
    return out


def depfile(path):
    """The files a make rule lists after its target (the compiler's -MD output)."""
    with open(path, "rb") as f:
        rule = f.read().decode("utf-8", "surrogateescape").replace("\\\n", " ").split("\n\n")[0]
    files, word, k = [], "", rule.index(": ") + 2
    while k < len(rule):
        c = rule[k]
        if c == "\\" and rule[k + 1:k + 2] in (" ", "#", "\\"):
            word += rule[k + 1]
            k += 1
        elif c == "$" and rule[k + 1:k + 2] == "$":
            word += "$"
            k += 1
        elif c.isspace():
            files.append(word)
            word = ""
        else:
            word += c
        k += 1
    return [f for f in files + [word] if f]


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
    layers = Layers(build)
    top = len(layers.names) - 1
    stubs = os.path.join(build, "headers") + "/"
    # (what is compiled, its layer, its object, its folder, the stub of a header
    # compiled on its own)
    units = []
    for source, obj, folder in compiles(build):
        real = os.path.realpath(source)
        stub = real if real.startswith(stubs) else None
        path = os.path.join(layers.root, real[len(stubs):-len(".cpp")]) if stub else source
        n = layers.of(path)
        if n is not None and n >= 0:
            units.append((path, n, obj, folder, stub))
    # dral is built after the layers' links and the header compiles.
    r = run(["cmake", "--build", build, "-j", str(JOBS), "--target", "dral"])
    if r.returncode != 0:
        sys.exit(r.stdout + r.stderr + "check_layers: the layers could not be built in " + build)
    label = os.path.basename(build)

    def what(unit):
        return layers.name(unit[0]) + (" (compiled on its own)" if unit[4] else "")

    # Every file a compile below the shell read, by its depfile. A file below the
    # shell that some compile reads is judged by a compile of its own.
    compiled = {file_key(u[0]) for u in units}
    for unit in units:
        path, n, obj, folder, stub = unit
        if not os.path.exists(obj + ".d"):
            sys.exit("check_layers: %s has no depfile (%s.d): is it built?" % (obj, obj))
        for f in depfile(obj + ".d"):
            f = os.path.normpath(os.path.join(folder, f))
            m = layers.of(f)
            if f == stub or m is None:
                continue
            if 0 <= m < top and file_key(f) not in compiled:
                problems.setdefault("%s, of %s, read by %s, is compiled on its own nowhere "
                                    "(the build compiles each .h of a layer's folder)"
                                    % (layers.name(f), layers.names[m], what(unit)), label)
            if n == top or 0 <= m <= n:
                continue
            of = "of " + layers.names[m] if m >= 0 else "of no layer"
            problems.setdefault("%s, of %s, reads %s, %s" % (what(unit), layers.names[n],
                                                              layers.name(f), of), label)

    # What the link would take from a higher layer.
    objects = [u for u in units if not u[4]]
    tables = symbols([u[2] for u in objects])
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
                if given and min(u[1] for u in given) > unit[1]:
                    bad.append((unit, sym, given[0], "uses"))
            elif t in "WV":
                higher = [u for u in strong.get(sym, ()) if u[1] > unit[1]]
                if higher:
                    bad.append((unit, sym, higher[0], "defines weakly"))
    names = run(["c++filt"], input="\n".join(b[1] for b in bad)).stdout.splitlines()
    for (unit, _, definer, verb), sym in zip(bad, names):
        problems.setdefault("%s, of %s, %s %s, defined in %s, of %s"
                            % (what(unit), layers.names[unit[1]], verb, sym,
                               layers.name(definer[0]), layers.names[definer[1]]), label)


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
