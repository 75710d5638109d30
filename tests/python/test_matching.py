"""kelpor.maximum_matching against networkx, with every result proved by its barrier."""

import gzip
import io
import pathlib
import random

import networkx as nx
import numpy as np
import pytest
import scipy.io
import scipy.sparse

import kelpor
from certificate import certificate_violation

METHODS = ["auto", "mv"]


def seeded_graph(seed):
    """A small graph: random edges, or odd cycles joined by chords, where blossoms nest."""
    rng = random.Random(seed)
    n = rng.randint(1, 16)
    if seed % 2 == 0:
        return nx.gnm_random_graph(n, rng.randint(0, 2 * n), seed=seed)
    graph = nx.empty_graph(n)
    start = 0
    while start + 3 <= n:
        length = min(rng.choice([3, 5, 7]), n - start)
        length -= 1 - length % 2
        nx.add_cycle(graph, range(start, start + length))
        start += length
    for _ in range(rng.randint(0, n)):
        u, v = rng.randrange(n), rng.randrange(n)
        if u != v:
            graph.add_edge(u, v)
    return graph


def indexed_violation(graph, matching, barrier):
    index = {node: k for k, node in enumerate(graph)}
    return certificate_violation(
        len(index),
        [(index[u], index[v]) for u, v in graph.edges()],
        [(index[u], index[v]) for u, v in matching],
        [index[v] for v in barrier],
    )


# threads 0 takes every core the process may run on.
@pytest.mark.parametrize("threads", [1, 0, 4])
@pytest.mark.parametrize("method", METHODS)
def test_sizes_equal_networkx_on_seeded_graphs(method, threads):
    for seed in range(300):
        graph = seeded_graph(seed)
        expected = len(nx.max_weight_matching(graph, maxcardinality=True))
        matching, barrier = kelpor.maximum_matching(graph, certificate=True, method=method, threads=threads)
        violation = indexed_violation(graph, matching, barrier)
        assert len(matching) == expected and violation is None, (
            f"seed {seed}, {threads} threads: size {len(matching)} where networkx finds {expected}; {violation}\n"
            f"edges {sorted(graph.edges())}"
        )


def test_loops_and_parallel_edges_of_a_multigraph():
    graph = nx.MultiGraph([(0, 1), (0, 1), (1, 1), (1, 2), (2, 3), (3, 3), (2, 3)])
    graph.add_node(4)
    matching, barrier = kelpor.maximum_matching(graph, certificate=True)
    assert len(matching) == 2
    assert indexed_violation(nx.Graph(graph), matching, barrier) is None


def test_labels_come_back_unchanged():
    labels = ["a", ("b", 1), 2.5, frozenset({"c"}), ("d", ("e",)), 0]
    graph = nx.Graph()
    graph.add_nodes_from(labels)
    nx.add_path(graph, labels[:5])
    graph.add_edge(labels[4], labels[5])
    graph.add_edge(labels[1], labels[5])
    matching, barrier = kelpor.maximum_matching(graph, certificate=True)
    assert len(matching) == 3
    for end in [end for edge in matching for end in edge] + list(barrier):
        assert any(end is label for label in labels), f"{end!r} is none of the graph's own labels"
    assert indexed_violation(graph, matching, barrier) is None


def equal_labels_of_other_objects():
    """Nodes added as one set of tuples, edges as equal tuples made anew."""
    graph = nx.Graph()
    graph.add_nodes_from(tuple(["t", k]) for k in range(6))
    graph.add_edges_from((tuple(["t", k]), tuple(["t", (k + 1) % 5])) for k in range(5))
    return graph


def every_third_edge_left_out(graph):
    return graph.edge_subgraph([(u, v) for u, v in graph.edges() if (u + v) % 3])


def seeded_multigraph():
    rng = random.Random(7)
    graph = nx.MultiGraph()
    graph.add_nodes_from(range(40))
    graph.add_edges_from((rng.randrange(40), rng.randrange(40)) for _ in range(70))
    return graph


# Each kind of networkx graph and view, whose adjacency is read directly.
NETWORKX_GRAPHS = {
    "graph": lambda: nx.gnm_random_graph(60, 90, seed=3),
    "graph with loops": lambda: nx.Graph([(0, 0), (0, 1), (1, 2), (2, 2), (2, 3)]),
    "multigraph": seeded_multigraph,
    "subgraph view": lambda: nx.gnm_random_graph(60, 90, seed=4).subgraph(range(45)),
    "subgraph view of a multigraph": lambda: seeded_multigraph().subgraph(range(30)),
    "edge subgraph view": lambda: every_third_edge_left_out(nx.gnm_random_graph(30, 60, seed=5)),
    "equal labels, other objects": equal_labels_of_other_objects,
}


@pytest.mark.parametrize("kind", NETWORKX_GRAPHS)
@pytest.mark.parametrize("method", METHODS)
def test_a_networkx_graph_matches_as_its_edge_list_does(kind, method):
    graph = NETWORKX_GRAPHS[kind]()
    nodes = list(graph)
    index = {node: k for k, node in enumerate(nodes)}
    edges = [(index[u], index[v]) for u, v in graph.edges()]
    matched, barrier = kelpor.maximum_matching(edges, n=len(nodes), certificate=True, method=method)
    expected = {(nodes[u], nodes[v]) for u, v in matched.tolist()}
    got, got_barrier = kelpor.maximum_matching(graph, certificate=True, method=method)
    assert got == expected
    assert got_barrier == {nodes[v] for v in barrier.tolist()}
    for end in [end for edge in got for end in edge] + list(got_barrier):
        assert any(end is node for node in nodes), f"{end!r} is none of the graph's own nodes"


def test_a_star_and_a_triangle_give_the_centre_as_barrier():
    graph = nx.Graph([("hub", "x"), ("hub", "y"), ("hub", "z"), (1, 2), (2, 3), (3, 1)])
    matching, barrier = kelpor.maximum_matching(graph, certificate=True)
    assert len(matching) == 2
    assert barrier == {"hub"}


# One graph with its isolated vertex 6, in every form maximum_matching takes.
EDGES = [(0, 1), (1, 2), (2, 0), (2, 3), (3, 4), (4, 5), (5, 3), (4, 4)]
N = 7


def upper_pattern():
    rows, columns = zip(*EDGES)
    return scipy.sparse.coo_matrix((np.ones(len(EDGES)), (rows, columns)), shape=(N, N))


FORMS = {
    "list of tuples": lambda: (EDGES, N),
    "tuple of lists": lambda: (tuple([u, v] for u, v in EDGES), N),
    "set of tuples": lambda: (set(EDGES), N),
    "generator": lambda: (((u, v) for u, v in EDGES), N),
    "zip": lambda: (zip([u for u, _ in EDGES], [v for _, v in EDGES]), N),
    "list of NumPy rows": lambda: (list(np.array(EDGES)), N),
    "int32 array": lambda: (np.array(EDGES, dtype=np.int32), N),
    "uint64 array": lambda: (np.array(EDGES, dtype=np.uint64), N),
    "transposed view": lambda: (np.array(EDGES).T.copy().T, N),
    "upper pattern as csr": lambda: (upper_pattern().tocsr(), None),
    "symmetric csc": lambda: (scipy.sparse.csc_matrix(upper_pattern() + upper_pattern().T), None),
    "sparse array": lambda: (scipy.sparse.csr_array(upper_pattern()), None),
    "kelpor.Graph": lambda: (kelpor.Graph(N, np.array(EDGES)), None),
}


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("method", METHODS)
def test_every_input_form_gives_a_proved_matching(form, method):
    graph, n = FORMS[form]()
    matched, barrier = kelpor.maximum_matching(graph, n, certificate=True, method=method)
    assert matched.shape == (3, 2) and matched.dtype == np.int64
    assert all(u < v for u, v in matched.tolist())
    assert matched.tolist() == sorted(matched.tolist())
    assert certificate_violation(N, EDGES, matched.tolist(), barrier.tolist()) is None


# A stored zero at (1, 2) and a 1 at (3, 4), in every way a sparse matrix
# reaches kelpor: each stored entry is an edge, whatever its value.
STORED_ZERO_MTX = "%%MatrixMarket matrix coordinate real general\n4 4 2\n1 2 0\n3 4 1\n"


def duplicates_that_sum_to_zero():
    return scipy.sparse.coo_matrix(([1.0, -1.0, 1.0], ([0, 0, 2], [1, 1, 3])), shape=(4, 4))


def summed_in_place(matrix):
    matrix.sum_duplicates()
    return matrix


STORED_ENTRIES = {
    "kelpor.read": lambda path: kelpor.read(path),
    "scipy.io.mmread": lambda path: scipy.io.mmread(path),
    "mmread, tocsr": lambda path: scipy.io.mmread(path).tocsr(),
    "mmread, tocsc": lambda path: scipy.io.mmread(path).tocsc(),
    "csr_array": lambda path: scipy.sparse.csr_array(scipy.io.mmread(path)),
    "coo duplicates summing to 0": lambda path: duplicates_that_sum_to_zero(),
    "coo duplicates summed": lambda path: summed_in_place(duplicates_that_sum_to_zero()),
    "coo duplicates, tocsr": lambda path: duplicates_that_sum_to_zero().tocsr(),
    "coo duplicates, tocsc": lambda path: duplicates_that_sum_to_zero().tocsc(),
}


@pytest.mark.parametrize("form", STORED_ENTRIES)
def test_a_stored_zero_is_an_edge_in_every_form(tmp_path, form):
    path = tmp_path / "stored-zero.mtx"
    path.write_text(STORED_ZERO_MTX)
    assert kelpor.maximum_matching(STORED_ENTRIES[form](path)).tolist() == [[0, 1], [2, 3]]


def test_eliminate_zeros_drops_a_stored_zero():
    matrix = duplicates_that_sum_to_zero().tocsr()
    matrix.eliminate_zeros()
    assert kelpor.maximum_matching(matrix).tolist() == [[2, 3]]


def test_without_certificate_only_the_matching_comes_back():
    assert kelpor.maximum_matching([(0, 1)], n=2).tolist() == [[0, 1]]
    assert kelpor.maximum_matching(nx.Graph([("u", "v")])) in ({("u", "v")}, {("v", "u")})


def test_an_empty_graph():
    matched, barrier = kelpor.maximum_matching([], n=0, certificate=True)
    assert matched.shape == (0, 2) and barrier.shape == (0,)
    assert kelpor.maximum_matching(nx.Graph()) == set()


@pytest.mark.parametrize("name", ["two-pentagons.grf", "two-pentagons.dimacs", "two-pentagons.mtx"])
def test_read_takes_every_format(name):
    graph = kelpor.read(f"examples/{name}")
    assert (graph.n, graph.edge_count) == (10, 11)
    matched, barrier = kelpor.maximum_matching(graph, certificate=True)
    assert len(matched) == 5
    assert certificate_violation(10, graph.edges().tolist(), matched.tolist(), barrier.tolist()) is None


MTX = pathlib.Path("examples/two-pentagons.mtx")
# Each source of the same Matrix Market file, and the format it needs
# asked for: a file object's name picks it as a path's does.
SOURCES = {
    "str": lambda: (str(MTX), None),
    "bytes": lambda: (bytes(MTX), None),
    "Path": lambda: (MTX, None),
    "binary file": lambda: (open(MTX, "rb"), None),
    "text file": lambda: (open(MTX), None),
    "BytesIO": lambda: (io.BytesIO(MTX.read_bytes()), "mtx"),
    "StringIO": lambda: (io.StringIO(MTX.read_text()), "MTX"),
    "gzip bytes": lambda: (io.BytesIO(gzip.compress(MTX.read_bytes())), "Mtx"),
    "gzip file": lambda: (gzip.open(io.BytesIO(gzip.compress(MTX.read_bytes()))), "mtx"),
}


@pytest.mark.parametrize("source", SOURCES)
def test_read_takes_paths_and_file_objects(source):
    opened, asked = SOURCES[source]()
    for read in (kelpor.read, kelpor.Graph.read):
        if hasattr(opened, "seek"):
            opened.seek(0)
        graph = read(opened, format=asked)
        assert graph.edges().tolist() == kelpor.read(MTX).edges().tolist()
    if hasattr(opened, "close"):
        opened.close()


@pytest.mark.parametrize("asked", ["dimacs", "DIMACS", "Dimacs"])
def test_read_takes_a_path_and_an_asked_format_in_any_case(tmp_path, asked):
    path = tmp_path / "graph.txt"
    path.write_text("p edge 3 2\ne 1 2\ne 2 3\n")
    graph = kelpor.read(path, format=asked)
    assert graph.edges().tolist() == [[0, 1], [1, 2]]


# A path a-b-c has two maximum matchings; a start picks the one that keeps
# its end matched.
@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("start", [0, 1], ids=["first edge", "second edge"])
@pytest.mark.parametrize("form", ["networkx", "list", "kelpor.Graph"])
def test_a_start_keeps_its_vertices_matched(form, start, method):
    graph, n, edges = {
        "networkx": (nx.path_graph(["a", "b", "c"]), None, [("a", "b"), ("b", "c")]),
        "list": ([(0, 1), (1, 2)], 3, [(0, 1), (1, 2)]),
        "kelpor.Graph": (kelpor.Graph(3, [(0, 1), (1, 2)]), None, [(0, 1), (1, 2)]),
    }[form]
    matched = kelpor.maximum_matching(graph, n, start=[edges[start]], method=method)
    pairs = matched if isinstance(matched, set) else {tuple(pair) for pair in matched.tolist()}
    assert {frozenset(pair) for pair in pairs} == {frozenset(edges[start])}


def test_mv_from_a_maximum_start_flips_nothing():
    path = [(0, 1), (1, 2), (2, 3)]
    _, stats = kelpor.maximum_matching(path, n=4, start=[(0, 1), (2, 3)], method="mv", stats=True)
    assert stats.augmentations == 0
