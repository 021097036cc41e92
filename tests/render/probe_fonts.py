#!/usr/bin/env python3
"""Writes the small fonts the font tests measure, into the folder given as the only argument.

All share one design (1000 units per em, ascender 800, descender 200) with glyphs whose ink is
plain rectangles, so that every measurement can be worked out by hand:
  "b"  advance 750, ink x 50..700, y -200..650
  "c"  advance 500, ink x 0..900 (beyond its advance), y 0..500
  "d"  advance 500, ink x -100..400 (before its origin), y 0..500
  "a"  advance 500, ink x 0..400, y 0..500 at the default weight; at the heaviest weight both the
       ink's right edge and the advance have moved 400 units right (linear in between)
  " "  advance 250; U+2026 advance 500, ink x 0..500, y 0..100
Variable ones have a weight axis 100..900 with default 400 and these named instances:
  probe.ttf            Regular 400, SemiBold 600, Bold 700, ExtraBold 800, Black 900
  probe_spaced.ttf     Regular 400, Semi Bold 600, Black 900
  probe_noweights.ttf  Light 300, Regular 400
  probe_static.ttf     no variations at all
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.TupleVariation import TupleVariation


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    if x1 > x0:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def build(path, instances):
    order = [".notdef", "space", "a", "b", "c", "d", "ellipsis"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x61: "a", 0x62: "b", 0x63: "c", 0x64: "d", 0x2026: "ellipsis"})
    fb.setupGlyf({
        ".notdef": box(50, 0, 450, 700),
        "space": box(0, 0, 0, 0),
        "a": box(0, 0, 400, 500),
        "b": box(50, -200, 700, 650),
        "c": box(0, 0, 900, 500),
        "d": box(-100, 0, 400, 500),
        "ellipsis": box(0, 0, 500, 100),
    })
    metrics = {".notdef": 500, "space": 250, "a": 500, "b": 750, "c": 500, "d": 500, "ellipsis": 500}
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({name: (adv, glyf[name].xMin if hasattr(glyf[name], "xMin") else 0)
                               for name, adv in metrics.items()})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Probe", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if instances:
        fb.setupFvar([("wght", 100, 400, 900, "Weight")],
                     [{"location": {"wght": w}, "stylename": name} for name, w in instances])
        # Points of "a": its four corners, then the phantom points (origin, advance, top, bottom).
        moved = [(0, 0), (0, 0), (400, 0), (400, 0), (0, 0), (400, 0), (0, 0), (0, 0)]
        fb.setupGvar({"a": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, moved)]})
    fb.save(path)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    build(os.path.join(folder, "probe.ttf"), [("Regular", 400), ("SemiBold", 600), ("Bold", 700), ("ExtraBold", 800),
                                                   ("Black", 900)])
    build(os.path.join(folder, "probe_spaced.ttf"), [("Regular", 400), ("Semi Bold", 600), ("Black", 900)])
    build(os.path.join(folder, "probe_noweights.ttf"), [("Light", 300), ("Regular", 400)])
    build(os.path.join(folder, "probe_static.ttf"), [])


if __name__ == "__main__":
    main(sys.argv[1])
