#!/usr/bin/python3
"""How long the real window answers nothing while a command waits out a
silent registrar.

The utility runs on a private Xvfb against talonar-sim --silent (76 gets no
answer: the analysis waits its 5 s). From the moment the request reaches the
simulator until the command's box comes up, the form is asked for its extents
through AT-SPI every 20 ms (a call the window's thread must answer, nothing
cached). Printed per wait: the longest stretch without an answer (from the
request, between answers, and from the last answer to the box), the probes
answered and unanswered, the median and slowest answer.

  bench/window_wait_bench.py [--talonar P] [--sim P] [--waits N]

Needs Debian's python3 with the AT-SPI and X bindings (as tests/e2e/).
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import cases  # noqa: E402 (after the path)
from harness import FORM_CAPTION, T_COMMAND, Run  # noqa: E402

PERIOD = 0.020


def measure(r):
    """One analysis into the silent line; gives the probes' figures."""
    sent_before = len(r.wire())
    r.click_button("Определить состояние чека")
    if not r._wait("request", lambda: len(r.wire()) > sent_before, T_COMMAND):
        r.fail("the analysis' request at the registrar")
    start = time.monotonic()
    app = r.screen._app()
    form = next(app.getChildAtIndex(i) for i in range(app.childCount)
                if app.getChildAtIndex(i).name == FORM_CAPTION)
    answered, latencies, lost = [start], [], 0
    deadline = start + T_COMMAND
    next_probe = start
    while time.monotonic() < deadline:
        t0 = time.monotonic()
        try:
            app.clearCache()
            form.queryComponent().getExtents(0)
            # The box coming up ends the wait; asked now and then only.
            done = len(latencies) % 10 == 9 and app.childCount > 1
        except Exception:
            lost += 1
            done = False
        else:
            t1 = time.monotonic()
            answered.append(t1)
            latencies.append(t1 - t0)
        if done:
            break
        next_probe += PERIOD
        time.sleep(max(0.0, next_probe - time.monotonic()))
    end = time.monotonic()
    answered.append(end)
    gaps = [b - a for a, b in zip(answered, answered[1:])]
    return {"wait": end - start, "longest": max(gaps), "answered": len(latencies), "lost": lost,
            "median": statistics.median(latencies) if latencies else float("nan"),
            "slowest": max(latencies) if latencies else float("nan")}


def main():
    root = os.path.normpath(os.path.join(HERE, ".."))
    p = argparse.ArgumentParser()
    p.add_argument("--talonar", default=os.path.join(root, "build", "app", "talonar"))
    p.add_argument("--sim", default=os.path.join(root, "build", "sim", "talonar-sim"))
    p.add_argument("--waits", type=int, default=3, help="silent waits measured")
    a = p.parse_args()
    case = cases.Case("window_wait_bench", steps=[], sim=["--silent", "--for-command", "76"])
    out = tempfile.mkdtemp(prefix="window_wait_bench.")
    r = Run(case, {"talonar": os.path.abspath(a.talonar), "sim": os.path.abspath(a.sim)}, out)
    rows = []
    try:
        r.start()
        for step in cases.CONNECT:
            step(r)
        for _ in range(a.waits):
            rows.append(measure(r))
            r.box("Таймаут")
            r.box(cases.BOX_REGISTRAR)
    finally:
        r.close()
    print("wait    longest stretch unanswered   answered  unanswered  median answer  slowest answer")
    for row in rows:
        print("%5.2f s %19.0f ms %17d %11d %11.1f ms %12.1f ms" % (
            row["wait"], row["longest"] * 1000, row["answered"], row["lost"],
            row["median"] * 1000, row["slowest"] * 1000))
    worst = max(row["longest"] for row in rows)
    print("longest stretch over %d waits: %.0f ms (goal: at most 100 ms)" % (len(rows), worst * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main())
