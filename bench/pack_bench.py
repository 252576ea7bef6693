#!/usr/bin/env python3
"""kovalin-sheet pack, whole processes: the time and peak memory of packing each grid file's
exported sheet (the default palette PNG and the --rgba one), interleaved, median (range) of RUNS
runs, and the packed file's size against the grid file it was exported from (target: at most
1.1x). With --floor, each pack beside its floor in the same rounds: libpng reading the same PNG
into fresh memory plus writing as many bytes as the packed file (target for the sheets of 512 x 512
frames: at most 1.5x).

usage: pack_bench.py [--runs N] [--floor KOVALIN_PACK_FLOOR] KOVALIN_SHEET FILE...
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

SIZE_TARGET = 1.1
FLOOR_TARGET = 1.5
FLOOR_FRAME_SIDE = 512  # the frames of the sheets the floor target is for


def run(argv):
    """Runs argv with its output thrown away; returns (wall seconds, peak MiB)."""
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"pack_bench: {' '.join(argv)} failed")
    return wall, usage.ru_maxrss / 1024.0


def spread(values, scale, unit):
    return f"{statistics.median(values) * scale:8.1f} {unit} ({min(values) * scale:.1f}-{max(values) * scale:.1f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--floor")
    parser.add_argument("tool")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    verdicts = []
    with tempfile.TemporaryDirectory(prefix="kovalin-pack-bench.") as tmp:
        cases = []
        for n, path in enumerate(args.files):
            with open(path, "rb") as f:
                header = f.read(100)
            width, height = int.from_bytes(header[8:10], "little"), int.from_bytes(header[10:12], "little")
            rows, cols = int.from_bytes(header[96:98], "little"), int.from_bytes(header[98:100], "little") + 1
            for kind, options in (("palette PNG", []), ("RGBA PNG", ["--rgba"])):
                png = os.path.join(tmp, f"{n}-{len(cases)}.png")
                out = os.path.join(tmp, f"{n}-{len(cases)}.flc")
                run([args.tool, "export", path, png] + options)
                cases.append({"file": path, "kind": kind, "what": f"{rows} x {cols} frames of {width} x {height}",
                              "argv": [args.tool, "pack", png, out, "--grid", f"{rows}x{cols}", "--force"],
                              "png": png, "out": out, "side": width if width == height else 0,
                              "walls": [], "peaks": [], "floors": []})
        for r in range(args.runs + 1):  # the first round only warms the page cache
            for c in cases:
                wall, peak = run(c["argv"])
                c["walls"].append(wall)
                c["peaks"].append(peak)
                if args.floor:
                    floor_argv = [args.floor, c["png"], c["out"] + ".floor", str(os.path.getsize(c["out"]))]
                    c["floors"].append(run(floor_argv)[0])
        print(f"== kovalin-sheet pack, whole processes, interleaved, median (range) of {args.runs} runs")
        for c in cases:
            walls, peaks = c["walls"][1:], c["peaks"][1:]
            ratio = os.path.getsize(c["out"]) / os.path.getsize(c["file"])
            print(f"  {c['file']} ({c['what']}), from its {c['kind']}:")
            print(f"    {spread(walls, 1e3, 'ms')} wall  peak {max(peaks):.1f} MiB  "
                  f"packed {os.path.getsize(c['out'])} bytes = {ratio:.3f}x the grid file")
            if args.floor:
                floors = c["floors"][1:]
                ratios = [w / f for w, f in zip(walls, floors)]
                print(f"    floor {spread(floors, 1e3, 'ms')}; pack / floor {statistics.median(ratios):.2f}x "
                      f"({min(ratios):.2f}-{max(ratios):.2f})")
                if c["side"] == FLOOR_FRAME_SIDE:
                    verdict = "met" if statistics.median(ratios) <= FLOOR_TARGET else "NOT MET"
                    verdicts.append(f"{os.path.basename(c['file'])} from its {c['kind']}: pack "
                                    f"{statistics.median(ratios):.2f}x ({min(ratios):.2f}-{max(ratios):.2f}) its floor, "
                                    f"target at most {FLOOR_TARGET}x: {verdict}")
            verdicts.append(f"{os.path.basename(c['file'])} from its {c['kind']}: packed {ratio:.3f}x the grid file, "
                            f"target at most {SIZE_TARGET}x: {'met' if ratio <= SIZE_TARGET else 'NOT MET'}")
    print("\n== Targets (pack)")
    for v in verdicts:
        print(f"  {v}")


if __name__ == "__main__":
    main()
