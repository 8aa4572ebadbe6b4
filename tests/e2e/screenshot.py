#!/usr/bin/python3
"""Makes the README's picture from the real program on a real display:
talonar under openbox against the simulator with an open fiscal receipt,
connected and analysed (left), then its closing page (right).

  screenshot.py --talonar build/app/talonar --sim build/sim/talonar-sim docs/screenshot.png
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
from harness import Run  # noqa: E402


def window_picture(r):
    """The form with its window manager's frame, as the screen shows it."""
    from PIL import Image
    x, y, w, h = r.geometry(r.window_id)
    props = r.xprop(r.window_id, "_NET_FRAME_EXTENTS")
    left, right, top, bottom = [int(v) for v in props.split("=", 1)[1].split(",")]
    shot = Image.open(r.screenshot("window"))
    return shot.crop((x - left, y - top, x + w + right, y + h + bottom))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--talonar", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("output")
    a = p.parse_args()
    from PIL import Image
    case = cases.Case("screenshot", window_manager=True, sim=cases.fiscal("123.45", "50.00"), steps=[])
    programs = {"talonar": os.path.abspath(a.talonar), "sim": os.path.abspath(a.sim)}
    with tempfile.TemporaryDirectory() as out:
        r = Run(case, programs, out)
        try:
            r.start()
            for step in cases.CONNECT + cases.ANALYSE:
                step(r)
            cases.shows(checked=[cases.FISCAL], status=cases.FISCAL_ONLY_CLOSE)(r)
            # Away from the form, so no button shows the pointer over it.
            r.desktop.x(["xdotool", "mousemove", "0", "0"])
            analysis = window_picture(r)
            r.click_tab(cases.CLOSING)
            r.desktop.x(["xdotool", "mousemove", "0", "0"])
            cases.shows(fields={cases.UNPAID: "73.45"})(r)
            closing = window_picture(r)
            r.close_form("button")
        finally:
            r.close()
    gap = 12
    picture = Image.new("RGB", (analysis.width * 2 + gap * 3, analysis.height + gap * 2),
                        (0x80, 0x80, 0x80))
    picture.paste(analysis, (gap, gap))
    picture.paste(closing, (analysis.width + gap * 2, gap))
    picture.save(a.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
