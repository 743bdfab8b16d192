#!/usr/bin/env python3
"""Times Python's model and fit on a line list named by its file against the same list read once
(gl.read_line_list) and handed in its place.

    PYTHONPATH=build/python bench/python-line-list.py [LINE-LIST]

The default list is the shared N2+ B-X list (12293 lines)."""
import pathlib
import sys
import time

import numpy as np

import glimmerline as gl

ROOT = pathlib.Path(__file__).resolve().parents[1]
LIST = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT.parent / "shared" / "data" / "n2plus-first-negative.csv"


def milliseconds(call, repeats):
    call()
    start = time.perf_counter()
    for _ in range(repeats):
        call()
    return (time.perf_counter() - start) / repeats * 1e3


x = np.linspace(385.0, 392.0, 700)
lines = gl.read_line_list(LIST)
model = gl.model(LIST, x, 3000, gaussian=0.05)
y = 1000 * model / model.max() + 50 + np.random.default_rng(1).normal(0, 3, x.size)
print(f"{LIST.name}: {lines['wavelength'].size} lines, 700 pixels")
print(f"read_line_list          {milliseconds(lambda: gl.read_line_list(LIST), 10):8.1f} ms")
print(f"model, file name        {milliseconds(lambda: gl.model(LIST, x, 3000, gaussian=0.05), 30):8.1f} ms")
print(f"model, LineList         {milliseconds(lambda: gl.model(lines, x, 3000, gaussian=0.05), 30):8.1f} ms")
print(f"fit, file name          {milliseconds(lambda: gl.fit(x, y, LIST, 2500, gaussian=0.05), 5):8.1f} ms")
print(f"fit, LineList           {milliseconds(lambda: gl.fit(x, y, lines, 2500, gaussian=0.05), 5):8.1f} ms")
