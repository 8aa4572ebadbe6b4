#!/usr/bin/python3
"""Makes the picture of docs/guide-ru.md that the README's two do not show,
from the real program on a real display, with the end-to-end suite's
helpers (as tests/e2e/screenshot.py makes the README's):

  docs/guide_screenshots.py --talonar build/app/talonar --sim build/sim/talonar-sim docs

guide-payment-unknown.png: the closing page under its warning box, after a
payment whose answer was lost and whose read-back was lost too.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import cases  # noqa: E402
from harness import T_COMMAND, Run  # noqa: E402
from screenshot import window_picture  # noqa: E402


def payment_unknown(programs, output):
    # The 53 carried out unanswered, then the fourth 76 (the read-back after
    # the analysis, the tab's refresh and the reference) unanswered.
    case = cases.Case("guide_payment_unknown", window_manager=True,
                      sim=cases.fiscal("123.45", "50.00") + cases.fault("--mute", 53)
                      + ["--silent", "--for-command", "76", "--skip", "3", "--times", "1"],
                      steps=[])
    with tempfile.TemporaryDirectory() as out:
        r = Run(case, programs, out)
        try:
            r.start()
            for step in cases.CONNECT + cases.ANALYSE + [cases.tab(cases.CLOSING), cases.click("Оплатить")]:
                step(r)
            r.box(cases.Like("the warning", lambda t: t.startswith(cases.IN_DOUBT)), close_by=None,
                  timeout=2 * T_COMMAND)
            r.desktop.x(["xdotool", "mousemove", "0", "0"])
            picture = window_picture(r)
            r.box(cases.Like("the warning", lambda t: t.startswith(cases.IN_DOUBT)))
            r.close_form("button")
        finally:
            r.close()
    picture.save(output, optimize=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--talonar", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("directory")
    a = p.parse_args()
    programs = {"talonar": os.path.abspath(a.talonar), "sim": os.path.abspath(a.sim)}
    payment_unknown(programs, os.path.join(a.directory, "guide-payment-unknown.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
