#!/usr/bin/python3
"""The README's Phaser 3 and PixiJS 8 lines run in headless Chromium on two sheets loaded in one game.

Each engine's page (web/) loads the sample's sheet and a noise grid of the same shape, exported as
its README line says, and draws every frame of every animation at 1x. Each drawn frame must be
its cell of the PNG (read here with Pillow) where the grid puts it (trimmed and packed: its box
where the data puts it, in a transparent frame of its size), so that a wrong rectangle, a
frame of the other sheet or a misnamed animation shows; the SW animation must step at the
file's speed and loop, the page must meet no warning (Phaser warns of an animation key met
twice), and each frame name must give its own sheet's texture in PixiJS's global cache.
Run by make engine-test, with Debian's Python and Pillow:
    tests/engine/web_test.py KOVALIN_SHEET KOVALIN_SAMPLE SAMPLE NODE_MODULES
"""
import base64
import http.server
import json
import math
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

from PIL import Image

HERE = Path(__file__).resolve().parent
COMPASS = ["SW", "S", "SE", "E", "NE", "N", "NW", "W"]
ROWS, STEPS, CELL = 8, 11, 64  # the sample's grid; the noise grid is made the same
FRAME_MS = 40  # a grid file plays 25 steps a second

# The engine's page, the renderer it asks for, the export options its README line gives and the
# name it plays a direction's animation by.
PHASER_EXPORT = ["--data", "--filename-format", "{frame}", "--tagname-format", "{title}-{tag}"]
ENGINES = [
    ("phaser.html", "webgl", PHASER_EXPORT, "{title}-{tag}"),
    ("phaser.html", "canvas", PHASER_EXPORT, "{title}-{tag}"),
    ("pixi.html", "webgl", ["--format", "json-hash"], "{tag}"),
]
# The sheet's own layout, one whose rows wrap (K cells to a row), and the frames trimmed and packed
# with padding and extrusion, which only the data places.
PACKED = ["--trim", "--sheet-type", "packed", "--padding", "1", "--extrude", "1"]
LAYOUTS = [None, 4, "packed"]

CHROMIUM_FLAGS = [
    "--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run",
    "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--mute-audio", "--window-size=400,400",
]
PAGE_SECONDS = 90


def open_page(site, modules, page, query):
    """Chromium showing the page, served with the engines' packages and the sheets in site, until
    it reports or PAGE_SECONDS pass: the report, or None."""
    reports = queue.Queue()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def translate_path(self, path):
            path = path.split("?", 1)[0].lstrip("/")
            if path.startswith("modules/"):
                return str(Path(modules) / path[len("modules/"):])
            if (HERE / "web" / path).is_file():
                return str(HERE / "web" / path)
            return str(site / path)

        def do_POST(self):
            body = self.rfile.read(int(self.headers["Content-Length"]))
            self.send_response(204)
            self.end_headers()
            reports.put(json.loads(body))

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    command = ["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={site / 'profile'}",
               f"http://127.0.0.1:{server.server_address[1]}/{page}?{query}"]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
    with open(site / "chromium.log", "wb") as log:
        browser = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                                   env={**os.environ, "HOME": str(site)})
    try:
        return reports.get(timeout=PAGE_SECONDS)
    except queue.Empty:
        return None
    finally:
        os.killpg(browser.pid, signal.SIGTERM)
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(browser.pid, signal.SIGKILL)
            browser.wait()
        server.shutdown()
        server.server_close()


def cell_box(direction, step, columns):
    """Where the grid puts a direction's step: each direction starts a row, wrapping at columns."""
    rows_per_direction = math.ceil(STEPS / columns)
    x = step % columns * CELL
    y = (direction * rows_per_direction + step // columns) * CELL
    return (x, y, x + CELL, y + CELL)


def frame_picture(sheet, data, k):
    """Frame k as its data says to draw it: its rectangle of the sheet where spriteSourceSize puts
    it in a transparent frame of sourceSize."""
    items = data["frames"]
    item = (list(items.values()) if isinstance(items, dict) else items)[k]
    r, s, size = item["frame"], item["spriteSourceSize"], item["sourceSize"]
    picture = Image.new("RGBA", (size["w"], size["h"]), (0, 0, 0, 0))
    picture.paste(sheet.crop((r["x"], r["y"], r["x"] + r["w"], r["y"] + r["h"])), (s["x"], s["y"]))
    return picture


def differences(drawn, cell):
    """The pixels that differ; any colour under alpha 0 is the same transparent pixel."""
    return [(i % CELL, i // CELL, got, want) for i, (got, want) in enumerate(zip(drawn.getdata(), cell.getdata()))
            if got != want and not (got[3] == 0 and want[3] == 0)]


def check(report, titles, tag_format, columns, sheets, data):
    """What is wrong with the page's report: a list of lines, empty when all is right."""
    if "error" in report:
        return [f"the page failed: {report['error']}"] + report.get("messages", [])
    problems = list(report["messages"])
    elsewhere = report.get("elsewhere", [])
    if elsewhere:
        problems.append(f"{len(elsewhere)} frame names give another sheet's texture, as {elsewhere[0]}")
    drawn = {}
    for frame in report["frames"]:
        drawn.setdefault((frame["sheet"], frame["tag"]), []).append(frame)
    for title in titles:
        tags = [tag_format.format(title=title, tag=name) for name in COMPASS]
        met = [tag for sheet, tag in drawn if sheet == title]
        if met != tags:
            problems.append(f"{title}: animations {met}, expected {tags}")
            continue
        for direction, tag in enumerate(tags):
            frames = drawn[(title, tag)]
            if len(frames) != STEPS:
                problems.append(f"{title} {tag}: {len(frames)} frames, expected {STEPS}")
                continue
            for step, frame in enumerate(frames):
                if (frame["width"], frame["height"]) != (CELL, CELL):
                    problems.append(f"{title} {tag} frame {step}: {frame['width']} x {frame['height']} drawn")
                    continue
                picture = Image.frombytes("RGBA", (CELL, CELL), base64.b64decode(frame["pixels"]))
                if columns == "packed":
                    cell = frame_picture(sheets[title], data[title], direction * STEPS + step)
                else:
                    cell = sheets[title].crop(cell_box(direction, step, columns or STEPS))
                wrong = differences(picture, cell)
                if wrong:
                    x, y, got, want = wrong[0]
                    problems.append(f"{title} {tag} frame {step}: {len(wrong)} pixels differ, first at {x}, {y}: "
                                    f"drew {got}, the sheet has {want}")
        expected = [int((t + 0.5) // FRAME_MS) % STEPS for t in range(2 * STEPS * FRAME_MS)]
        shown = report["timelines"][title]
        if shown != expected:
            at = next((t for t, (a, b) in enumerate(zip(shown, expected)) if a != b), min(len(shown), len(expected)))
            problems.append(f"{title} SW over two loops: at {at + 0.5} ms frame "
                            f"{shown[at] if at < len(shown) else None}, expected "
                            f"{expected[at] if at < len(expected) else None}")
    return problems


def main():
    sheet_tool, sample_tool, sample, modules = sys.argv[1:5]
    if not shutil.which("chromium"):
        print("web: chromium is not installed (apt-get install chromium)")
        return 1
    if not all((Path(modules) / engine / "package.json").is_file() for engine in ("phaser", "pixi.js")):
        print(f"web: {modules} lacks phaser or pixi.js (scripts/install-deps --engines installs them)")
        return 1
    work = Path(tempfile.mkdtemp())
    try:
        sources = {"walker": work / "walker.flc", "noise": work / "noise.flc"}
        shutil.copyfile(sample, sources["walker"])
        subprocess.run([sample_tool, "--pattern", "noise", "--size", f"{CELL}x{CELL}", "--grid", f"{ROWS}x{STEPS}",
                        str(sources["noise"])], check=True, stdout=subprocess.DEVNULL)
        titles = list(sources)
        status = 0
        for page, renderer, options, tag_format in ENGINES:
            for columns in LAYOUTS:
                if columns == "packed" and renderer == "canvas":
                    # Phaser's Canvas renderer under roundPixels (pixelArt) draws each frame half a
                    # pixel wider and higher than it is (CanvasRenderer.batchSprite), which repeats
                    # a trimmed box's last column and row inside its frame; a whole frame's fall
                    # outside it.
                    continue
                site = work / f"{Path(page).stem}-{renderer}-{columns}"
                site.mkdir()
                layout = PACKED if columns == "packed" else ["--columns", str(columns), "--max-size", "4096"] if columns else []
                sheets = {}
                data = {}
                for title, source in sources.items():
                    subprocess.run([sheet_tool, "export", str(source), str(site / f"{title}.png"), *options, *layout],
                                   check=True)
                    sheets[title] = Image.open(site / f"{title}.png").convert("RGBA")
                    data[title] = json.loads((site / f"{title}.json").read_text())
                report = open_page(site, modules, page,
                                   f"renderer={renderer}&sheets={','.join(titles)}&span={2 * STEPS * FRAME_MS}")
                layout_name = " ".join(PACKED) if columns == "packed" else f"{columns} to a row" if columns else "as the grid"
                if report is None:
                    print(f"web: {page} ({renderer}), layout {layout_name}: no report within {PAGE_SECONDS} s; Chromium said:")
                    print((site / "chromium.log").read_text(errors="replace")[-3000:])
                    status = 1
                    continue
                problems = check(report, titles, tag_format, columns, sheets, data)
                if report.get("renderer", renderer) != renderer:
                    problems.append(f"drawn by the {report['renderer']} renderer")
                print(f"web: {report.get('engine', page)} ({renderer}), layout {layout_name}: "
                      f"{len(report.get('frames', []))} frames "
                      f"of {len(titles)} sheets drawn, {len(problems)} problems")
                for line in problems[:10]:
                    print(f"web:   {line}")
                if problems:
                    status = 1
        return status
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
