#!/usr/bin/env python3
# Reads the stream bench/block-touch.sh makes (valgrind lackey's memory trace
# of quendralux-instances --mark 1, with the tool's own lines on the same
# stream) and prints what one host block touches: the distinct cache lines
# and pages read and written per block, by structure, averaged over the
# blocks after the first `--skip` (with `--count` instances, over every
# instance's blocks).
#
# A line's structure is named by the code that touches it first in the
# window (the product's function, found in the bundle's symbol table), and
# by where it lies (stack, the module's own data, the host's buffers, the
# process's other memory). A line touched in fewer than half the blocks is
# "moving": the rings' heads and taps move on each block, while the state a
# block works on is the same lines every time. Ring lines are the moving
# lines the reverb's loop and sum kernels touch.
import argparse
import bisect
import collections
import re
import subprocess
import sys

LINE = 6
PAGE = 12

# Structure of a function, first pattern that matches its name.
GROUPS = [
    ("delay lines' upkeep", r"CDSPModDelay|RingReserve"),
    ("sample blocks, free lists", r"CDSPBlockManager|dspblk|CQDLAXBlockRef|BlockRef|CAudioBlock|allocateBlock|BlockPool"),
    ("loop/sum kernels", r"QDLAXLoopKernels|loopAvx|loopAvx512|sumRun|sumAvx|Fused|mixAvx|QDLAXSum|ziq::qdlax"),
    ("reverb lanes and state", r"QXReverb|QDLAX|Lane|Ring"),
    ("filters", r"Biquad|Eq[A-Z]|Filter|Wavefront|Shelf"),
    ("parameters and events", r"Param|Event|Automation|Smooth|Ramp|Setting|Slot|Value"),
    ("process objects, graph", r"CAudioProcess|Graph|Port|Pull|Route|Delayer|Terminal|Module|Schedule|Process"),
    ("VST3 adapter, wrapper", r"VST|Wrapper|Effect|Component|CAudioWrapper|Host"),
    ("other product code", r"ziq::"),
]


def groupOf(name):
    for group, pattern in GROUPS:
        if re.search(pattern, name):
            return group
    return "other product code"


class Symbols:
    def __init__(self, path, base):
        out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True).stdout
        syms = []
        for line in out.splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in "tTwWiI":
                syms.append((int(parts[0], 16) + base, parts[2]))
        syms.sort()
        self.addrs = [a for a, _ in syms]
        self.names = [n for _, n in syms]

    def name(self, addr):
        i = bisect.bisect_right(self.addrs, addr) - 1
        return self.names[i] if i >= 0 else "?"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--skip", type=int, default=512, help="host blocks left out at the start")
    ap.add_argument("--count", type=int, default=1, help="instances: the marks cut between each one's blocks")
    ap.add_argument("--functions", type=int, default=25, help="functions listed by lines touched")
    args = ap.parse_args()

    mark = None
    spans = []  # (start, end, label)
    maps = []  # (start, end, offset, path)
    module = None
    symbols = None
    funcCache = {}
    block = -1
    insn = 0
    atMark = False
    # per block: line -> [read, written, function of first touch]
    cur = {}
    blocks = []

    # Cuts: one per instance and host block.
    skipCuts = args.skip * args.count

    def flush():
        if block > skipCuts:
            blocks.append(cur)

    def where(addr):
        for s, e, label in spans:
            if s <= addr < e:
                return label
        for s, e, off, path in maps:
            if s <= addr < e:
                if path == "[stack]":
                    return "stack"
                if module and path == module:
                    return "module data"
                if path.startswith("["):
                    return path
                if path:
                    return "other library"
                return "anonymous (arena, pools)"
        return "unmapped?"

    def function(addr):
        f = funcCache.get(addr)
        if f is None:
            f = "outside the module"
            for s, e, off, path in maps:
                if s <= addr < e:
                    if module and path == module and symbols:
                        f = symbols.name(addr)
                    else:
                        f = path.rsplit("/", 1)[-1] or "anonymous"
                    break
            funcCache[addr] = f
        return f

    for raw in sys.stdin:
        c = raw[0]
        if c == "I":
            if mark is not None:
                try:
                    insn = int(raw[3:].split(",", 1)[0], 16)
                except ValueError:
                    pass
            continue
        if c == " ":
            if mark is None or raw[1] not in "LSM":
                continue
            try:
                addr = int(raw[3:].split(",", 1)[0], 16)
                size = int(raw.split(",", 1)[1])
            except (ValueError, IndexError):
                continue  # a line the tool's own output cut
            if mark[0] <= addr < mark[1]:
                # The mark's load and store make one cut.
                if not atMark:
                    flush()
                    block += 1
                    cur = {}
                atMark = True
                continue
            atMark = False
            if block < 0:
                continue
            kind = raw[1]
            for ln in range(addr >> LINE, ((addr + size - 1) >> LINE) + 1):
                e = cur.get(ln)
                if e is None:
                    e = cur[ln] = [False, False, insn]
                if kind != "S":
                    e[0] = True
                if kind != "L":
                    e[1] = True
            continue
        if raw.startswith("mark "):
            _, s, e = raw.split()
            mark = (int(s, 16), int(e, 16))
        elif raw.startswith("host-"):
            label, s, e = raw.split()
            spans.append((int(s, 16), int(e, 16), "host buffers"))
        elif raw.startswith("map "):
            f = raw.split()
            s, e = (int(x, 16) for x in f[1].split("-"))
            path = f[6] if len(f) > 6 else ""
            maps.append((s, e, int(f[3], 16), path))
            if path.endswith("Quendralux.so") and module is None:
                module = path
                symbols = Symbols(path, s - int(f[3], 16))
    # The last block runs into the tool's teardown: left out.
    if not blocks:
        sys.exit("block-touch: no marked blocks in the trace")

    n = len(blocks)
    seen = collections.Counter()
    owner = {}
    for b in blocks:
        for ln, (r, w, at) in b.items():
            seen[ln] += 1
            if ln not in owner:
                owner[ln] = at
    keys = {}

    # Structure of a line: the first function to touch it, and where it lies.
    def keyOf(ln):
        k = keys.get(ln)
        if k is None:
            fn = function(owner[ln])
            region = where(ln << LINE)
            # Each instance's own lines lie in one cut of every count.
            moving = seen[ln] * 2 * args.count < n
            if region in ("host buffers", "stack", "module data"):
                key = (region, "")
            elif region in ("anonymous (arena, pools)", "[heap]"):
                g = groupOf(fn) if fn != "outside the module" and "." not in fn else "copies (C library)"
                if moving and g in ("loop/sum kernels", "reverb lanes and state"):
                    key = ("rings", "")
                else:
                    key = (g, "moving" if moving else "")
            else:
                key = (region, "")
            k = keys[ln] = (fn, key)
        return k

    rows = collections.defaultdict(lambda: [0, 0, 0, set(), set(), 0])  # lines, read, written, pages, union, pages union
    perFunc = collections.Counter()
    for b in blocks:
        for ln, (r, w, at) in b.items():
            fn, key = keyOf(ln)
            row = rows[key]
            row[0] += 1
            row[1] += r
            row[2] += w
            row[3].add((ln << LINE) >> PAGE)
            row[4].add(ln)
            perFunc[(fn, key[0] + (f" ({key[1]})" if key[1] else ""))] += 1
    # Pages per block: count each block's distinct pages per row.
    pagesPerBlock = collections.Counter()
    for b in blocks:
        pages = collections.defaultdict(set)
        for ln, (r, w, at) in b.items():
            fn, key = keyOf(ln)
            pages[key].add((ln << LINE) >> PAGE)
        for key, p in pages.items():
            pagesPerBlock[key] += len(p)

    print(f"instance blocks measured: {n} (after {skipCuts + 1} left out), figures per instance and block")
    print(f"{'structure':42} {'lines':>7} {'read':>7} {'written':>8} {'pages':>6} {'lines in window':>16}")
    total = [0, 0, 0, 0]
    outside = [0, 0, 0, 0]
    for key in sorted(rows, key=lambda k: (k[0] == "rings", -rows[k][0])):
        lines, r, w, pages, union, _ = rows[key]
        name = key[0] + (f" ({key[1]})" if key[1] else "")
        vals = [lines / n, r / n, w / n, pagesPerBlock[key] / n]
        print(f"{name:42} {vals[0]:7.0f} {vals[1]:7.0f} {vals[2]:8.0f} {vals[3]:6.0f} {len(union):16d}")
        for i in range(4):
            total[i] += vals[i]
            if key[0] != "rings":
                outside[i] += vals[i]
    print(f"{'outside the rings':42} {outside[0]:7.0f} {outside[1]:7.0f} {outside[2]:8.0f} {outside[3]:6.0f}")
    print(f"{'all':42} {total[0]:7.0f} {total[1]:7.0f} {total[2]:8.0f} {total[3]:6.0f}")
    print(f"(lines of {1 << LINE} bytes, pages of {1 << PAGE}; per block, mean; 'lines in window': distinct lines"
          " over all measured blocks)")
    print()
    print(f"functions by lines touched per block (first toucher in the window):")
    for (fn, row), count in perFunc.most_common(args.functions):
        print(f"{count / n:8.1f}  [{row}] {fn[:100]}")


if __name__ == "__main__":
    main()
