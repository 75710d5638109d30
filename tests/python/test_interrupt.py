"""Ctrl-C stops a long run: KeyboardInterrupt comes soon after the signal,
and the graph is as it was before the run."""

import signal
import subprocess
import sys
import textwrap
import time

# A run of mv of about 3 s on the development machine, whose phases, where
# the run looks for signals, take 60 ms on average and at most 0.25 s.
CHILD = textwrap.dedent("""
    import signal, time
    import numpy as np
    import kelpor

    n = 500_000
    graph = kelpor.Graph(n, np.random.default_rng(3).integers(0, n, size=(3 * n // 2, 2)))
    before = graph.edges()
    handled = []

    def on_sigint(number, frame):
        handled.append(time.monotonic())
        raise KeyboardInterrupt

    signal.signal(signal.SIGINT, on_sigint)
    print("running", flush=True)
    try:
        kelpor.maximum_matching(graph, method="mv")
        print("completed")
    except KeyboardInterrupt:
        raised = time.monotonic()
        unchanged = graph.n == n and bool((graph.edges() == before).all())
        again = len(kelpor.maximum_matching(graph, method="auto"))
        print("interrupted", handled[0], raised, unchanged, again)
""")


def test_sigint_stops_a_long_mv_run_with_keyboard_interrupt_and_leaves_the_graph():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "running\n"
        time.sleep(1.0)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    words = out.split()
    assert words[0] == "interrupted", f"the run was not stopped: {out!r}"
    handled, raised = float(words[1]), float(words[2])
    # The monotonic clock is the system's: both processes read the same one.
    assert handled - sent < 1.0, f"the handler ran {handled - sent:.3f} s after the signal"
    assert raised - handled < 0.1, f"KeyboardInterrupt came {raised - handled:.3f} s after the check"
    assert words[3] == "True", "the graph changed"
    assert int(words[4]) > 0, "the graph no longer matches"
