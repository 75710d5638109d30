"""The run's statistics as Python sees them are the engine's, field by field,
and method= picks the engine's method. kelpor-match --stats prints the
engine's own counts."""

import random
import subprocess

import pytest

import kelpor

FIELDS = kelpor.Stats._fields
# What mv counts; it prints no other field, and Python gives 0 for those.
MV_FIELDS = ("phases", "blooms", "augmentations")
# kelpor-match prints these too; the library's statistics do not carry them.
NOT_IN_PYTHON = {"read_s", "match_s", "greedy_matched", "breadth_ordered"}


def engine_counts(kelpor_match, path, method):
    run = subprocess.run([kelpor_match, "--method", method, "--size-only", "--stats", str(path)],
                         capture_output=True, text=True, check=True)
    counts = dict(line.split() for line in run.stderr.splitlines())
    return {name: int(value) for name, value in counts.items() if name not in {"read_s", "match_s"}}


def odd_cycles_with_chords(n, seed):
    """Odd cycles, where blossoms form, joined by random chords, on vertices
    0 .. n - 1; beside them four stars of 40 leaves, whose many free leaves
    make the searches hand over to a pass. Returns the vertex count and the
    edges."""
    rng = random.Random(seed)
    edges = []
    first = 0
    while first + 9 <= n:
        length = rng.choice([3, 5, 7, 9])
        edges += [(first + k, first + (k + 1) % length) for k in range(length)]
        first += length
    edges += [(rng.randrange(n), rng.randrange(n)) for _ in range(n // 2)]
    edges = [(u, v) for u, v in edges if u != v]
    total = n
    for _ in range(4):
        hub = total
        edges += [(hub, hub + leaf) for leaf in range(1, 41)]
        total += 41
    return total, edges


def write_grf(path, n, edges):
    path.write_text(f"p {n} {len(edges)}\n" + "".join(f"a {u + 1} {v + 1}\n" for u, v in edges))


def tells_apart(counts, fields):
    values = [counts[name] for name in fields]
    return len(set(values)) == len(values)


@pytest.fixture(scope="module")
def telling_graph(tmp_path_factory, kelpor_match):
    """The first seeded graph on which no two fields have the same count,
    under either method, so that two fields swapped cannot pass."""
    folder = tmp_path_factory.mktemp("statistics")
    for seed in range(50):
        path = folder / f"cycles-{seed}.grf"
        write_grf(path, *odd_cycles_with_chords(100, seed))
        counts = {method: engine_counts(kelpor_match, path, method) for method in ("auto", "mv")}
        if tells_apart(counts["auto"], FIELDS) and tells_apart(counts["mv"], MV_FIELDS):
            return path, counts
    pytest.fail("no seed of 0 .. 49 gives a graph whose counts tell every field apart")


@pytest.mark.parametrize("method", ["auto", "mv"])
def test_the_statistics_are_the_engines_field_by_field(telling_graph, method):
    path, counts = telling_graph
    engine = counts[method]
    assert set(engine) - set(FIELDS) <= NOT_IN_PYTHON, "the engine counts what Python does not show"
    _, stats = kelpor.maximum_matching(kelpor.read(path), method=method, stats=True)
    assert stats._asdict() == {name: engine.get(name, 0) for name in FIELDS}, f"{path}, method {method}"


def test_mv_runs_phases_only_from_the_empty_matching(telling_graph):
    path, _ = telling_graph
    graph = kelpor.read(path)
    _, auto = kelpor.maximum_matching(graph, stats=True)
    matched, mv = kelpor.maximum_matching(graph, method="mv", stats=True)
    assert auto.start_matched > 0, "auto starts from Karp-Sipser's matching"
    assert (mv.start_matched, mv.searches, mv.passes) == (0, 0, 0), "mv has no start, searches or passes"
    assert mv.phases >= 1 and mv.augmentations == len(matched), "mv flips one path per matched edge"


@pytest.mark.parametrize("name, method", [("MV", "mv"), ("Mv", "mv"), ("AUTO", "auto"), ("Auto", "auto")])
def test_a_method_is_named_in_any_case(telling_graph, name, method):
    graph = kelpor.read(telling_graph[0])
    assert kelpor.maximum_matching(graph, method=name, stats=True)[1] == \
        kelpor.maximum_matching(graph, method=method, stats=True)[1]


def test_the_barrier_comes_before_the_statistics():
    star = kelpor.Graph(4, [(0, 1), (0, 2), (0, 3)])
    matched, barrier, stats = kelpor.maximum_matching(star, certificate=True, stats=True)
    assert (len(matched), barrier.tolist(), type(stats)) == (1, [0], kelpor.Stats)
