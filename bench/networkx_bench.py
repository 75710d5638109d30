#!/usr/bin/env python3
"""Kelpor's Python module against networkx on seeded random graphs.

Times kelpor.maximum_matching(G) (conversion from networkx included, the
best of --repeat runs) and networkx's max_weight_matching(G,
maxcardinality=True) (one run, on graphs of up to --networkx-up-to
vertices) on G(n, m) random graphs, m = degree * n / 2, and prints a
markdown table with the ratio of the two; beside them one Python pass over
G.edges() (the best of --repeat), the least any reading of G in Python
costs, and kelpor's time as a multiple of it, and the time of kelpor on the
same graph given as a kelpor.Graph, which leaves out the conversion. The
sizes must agree, else it exits non-zero; a networkx run that exceeds
Python's recursion limit shows as RecursionError.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/networkx_bench.py
"""

import argparse
import sys
import time

import networkx as nx
import numpy as np

import kelpor


def seconds(call, repeat):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        best = min(best, time.perf_counter() - start)
    return best, result


def one_pass(graph):
    for _ in graph.edges():
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 2000, 5000, 10000, 100000])
    parser.add_argument("--degree", type=float, default=3.0, help="average degree (default 3)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=5, help="kelpor runs per graph (default 5)")
    parser.add_argument("--networkx-up-to", type=int, default=10000,
                        help="networkx's matching on graphs of at most this many vertices (default 10000)")
    args = parser.parse_args()

    print(f"G(n, m) random graphs, average degree {args.degree:g}, seed {args.seed}")
    print()
    print("| n | m | matching | networkx s | kelpor ms | ratio | G.edges() pass ms | kelpor / pass | kelpor.Graph ms |")
    print("|---|---|---|---|---|---|---|---|---|")
    disagreements = 0
    for n in args.sizes:
        graph = nx.gnm_random_graph(n, int(args.degree * n / 2), seed=args.seed)
        ours_s, ours = seconds(lambda: kelpor.maximum_matching(graph), args.repeat)
        pass_s, _ = seconds(lambda: one_pass(graph), args.repeat)
        prepared = kelpor.Graph(n, np.array(list(graph.edges()), dtype=np.int64).reshape(-1, 2))
        engine_s, _ = seconds(lambda: kelpor.maximum_matching(prepared), args.repeat)
        size, theirs_text, ratio = str(len(ours)), "-", "-"
        if n <= args.networkx_up_to:
            try:
                theirs_s, theirs = seconds(lambda: nx.max_weight_matching(graph, maxcardinality=True), 1)
                theirs_text, ratio = f"{theirs_s:.2f}", f"{theirs_s / ours_s:,.0f}"
                if len(ours) != len(theirs):
                    disagreements += 1
                    size = f"{len(ours)} != {len(theirs)}"
            except RecursionError:
                # networkx walks nested blossoms recursively: deep ones exceed Python's stack.
                theirs_text = "RecursionError"
        print(f"| {n} | {graph.number_of_edges()} | {size} | {theirs_text} | {ours_s * 1e3:.2f} | {ratio} | "
              f"{pass_s * 1e3:.2f} | {ours_s / pass_s:.2f} | {engine_s * 1e3:.2f} |", flush=True)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
