#!/usr/bin/env python3
"""kovalin-sheet anim to GIF, whole processes: on an ordinary animation, against ffmpeg's plain
GIF of the same file, interleaved, median (range) of RUNS runs (target: at least 2x faster), its
bytes against ffmpeg's (target: at most as many) and against gifsicle -O3 run on our own GIF
(target: at most 1.05x); the bytes of a grid file's first row beside them.

usage: anim_bench.py [--runs N] [--ffmpeg PATH] [--gifsicle PATH] KOVALIN_SHEET ORDINARY_FILE GRID_FILE
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

SPEED_TARGET = 2.0
GIFSICLE_TARGET = 1.05


def run(argv):
    """Runs argv with its output thrown away; returns the wall seconds."""
    start = time.monotonic()
    if subprocess.run(argv, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL).returncode != 0:
        sys.exit(f"anim_bench: {' '.join(argv)} failed")
    return time.monotonic() - start


def spread(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f}-{max(values):.2f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--ffmpeg", default="ffmpeg")
    parser.add_argument("--gifsicle", default="gifsicle")
    parser.add_argument("tool")
    parser.add_argument("ordinary")
    parser.add_argument("grid")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="kovalin-anim-bench.") as tmp:
        ours = os.path.join(tmp, "ours.gif")
        theirs = os.path.join(tmp, "ffmpeg.gif")
        optimised = os.path.join(tmp, "gifsicle.gif")
        row = os.path.join(tmp, "row.gif")
        commands = {
            "kovalin-sheet anim": [args.tool, "anim", args.ordinary, ours, "--force"],
            "ffmpeg plain GIF": [args.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                 "-i", args.ordinary, theirs],
        }
        walls = {name: [] for name in commands}
        for r in range(args.runs + 1):  # the first round only warms the page cache
            for name, argv in commands.items():
                wall = run(argv)
                if r > 0:
                    walls[name].append(wall)
        run([args.gifsicle, "-O3", ours, "-o", optimised])
        run([args.tool, "anim", args.grid, row, "--force"])
        size = {name: os.path.getsize(path) for name, path in
                (("ours", ours), ("ffmpeg", theirs), ("gifsicle", optimised), ("row", row))}

        print(f"== kovalin-sheet anim, whole processes on {args.ordinary}, interleaved, median (range) of {args.runs} runs")
        for name, values in walls.items():
            print(f"  {name:<24} {spread([v * 1e3 for v in values])} ms wall")
        print(f"  GIF bytes: ours {size['ours']}, ffmpeg's {size['ffmpeg']}, gifsicle -O3 on ours {size['gifsicle']}")
        print(f"  {args.grid}, first row: {size['row']} bytes")
        ratios = [f / o for f, o in zip(walls["ffmpeg plain GIF"], walls["kovalin-sheet anim"])]
        print("\n== Targets (anim)")
        print(f"  anim faster than ffmpeg's plain GIF: {spread(ratios)}x, target at least {SPEED_TARGET}x: "
              f"{'met' if statistics.median(ratios) >= SPEED_TARGET else 'NOT MET'}")
        print(f"  GIF bytes / ffmpeg's: {size['ours'] / size['ffmpeg']:.3f}x, target at most 1x: "
              f"{'met' if size['ours'] <= size['ffmpeg'] else 'NOT MET'}")
        ratio = size['ours'] / size['gifsicle']
        print(f"  GIF bytes / gifsicle -O3 on ours: {ratio:.3f}x, target at most {GIFSICLE_TARGET}x: "
              f"{'met' if ratio <= GIFSICLE_TARGET else 'NOT MET'}")


if __name__ == "__main__":
    main()
