#!/usr/bin/python3
# The sheet as a Pillow user would script it: decode every frame, paste it into a sheet of
# COLUMNS x ROWS cells, save a PNG. Pillow reads FLIC files as ordinary animations only (it
# cannot read grid files), so the benchmark gives it the same frames with the grid words zeroed.
# Usage: pillow_sheet.py FILE COLUMNS ROWS OUT.png
import sys

from PIL import Image, ImageSequence

path, columns, rows, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with Image.open(path) as animation:
    w, h = animation.size
    sheet = Image.new("RGBA", (w * columns, h * rows))
    for k, frame in enumerate(ImageSequence.Iterator(animation)):
        sheet.paste(frame.convert("RGBA"), ((k % columns) * w, (k // columns) * h))
sheet.save(out)
