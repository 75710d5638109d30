"""kelpor.gallai_edmonds against the definition, for every input form."""

import networkx as nx
import numpy as np
import pytest
import scipy.sparse

import kelpor
from test_matching import seeded_graph

METHODS = ["auto", "mv"]


def classes_by_definition(graph):
    """D: the nodes whose removal leaves the largest matching's size as it
    was; A: their neighbours outside D; C: the rest."""
    size = len(nx.max_weight_matching(graph, maxcardinality=True))
    even = set()
    for node in graph:
        rest = graph.copy()
        rest.remove_node(node)
        if len(nx.max_weight_matching(rest, maxcardinality=True)) == size:
            even.add(node)
    odd = {w for v in even for w in graph[v]} - even
    return even, odd, set(graph) - even - odd


@pytest.mark.parametrize("method", METHODS)
def test_the_classes_follow_the_definition_on_seeded_graphs(method):
    for seed in range(150):
        graph = seeded_graph(seed)
        expected = classes_by_definition(graph)
        got = kelpor.gallai_edmonds(graph, method=method)
        assert got == expected, f"seed {seed}: (D, A, C) {got} where the definition gives {expected}\n" \
                                f"edges {sorted(graph.edges())}"


# A star with centre 0, a loop at leaf 1 and a matched pair 8-9 hung from
# the centre; a triangle; the isolated vertex 7.
EDGES = [(0, 1), (0, 2), (0, 3), (1, 1), (4, 5), (5, 6), (6, 4), (0, 8), (8, 9)]
N = 10
CLASSES = ({1, 2, 3, 4, 5, 6, 7}, {0}, {8, 9})


def pattern():
    rows, columns = zip(*EDGES)
    return scipy.sparse.coo_matrix((np.ones(len(EDGES)), (rows, columns)), shape=(N, N))


FORMS = {
    "list of tuples": lambda: (EDGES, N),
    "generator": lambda: (((u, v) for u, v in EDGES), N),
    "int32 array": lambda: (np.array(EDGES, dtype=np.int32), N),
    "csr": lambda: (pattern().tocsr(), None),
    "symmetric csc": lambda: (scipy.sparse.csc_matrix(pattern() + pattern().T), None),
    "sparse array": lambda: (scipy.sparse.csr_array(pattern()), None),
    "kelpor.Graph": lambda: (kelpor.Graph(N, EDGES), None),
}


@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("method", ["auto", "MV"])
def test_every_input_form_gives_the_classes(form, method):
    graph, n = FORMS[form]()
    assert kelpor.gallai_edmonds(graph, n, method=method) == CLASSES


@pytest.mark.parametrize("kind", [nx.Graph, nx.MultiGraph])
def test_a_networkx_graph_gives_its_own_labels(kind):
    graph = kind([(f"v{u}", f"v{v}") for u, v in EDGES])
    graph.add_node("v7")
    graph.add_edge("v0", "v2")  # parallel in a multigraph
    even, odd, unreached = ({f"v{v}" for v in part} for part in CLASSES)
    assert kelpor.gallai_edmonds(graph) == (even, odd, unreached)


def test_an_empty_graph_has_three_empty_classes():
    assert kelpor.gallai_edmonds(nx.Graph()) == (set(), set(), set())
    assert kelpor.gallai_edmonds([], 0) == (set(), set(), set())


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: kelpor.gallai_edmonds(nx.DiGraph([(0, 1)])), TypeError, "needs an undirected graph"),
        (lambda: kelpor.gallai_edmonds(EDGES), TypeError, "needs n"),
        (lambda: kelpor.gallai_edmonds(kelpor.Graph(N, EDGES), N), TypeError, "own vertex count"),
        (lambda: kelpor.gallai_edmonds(nx.path_graph(3), 3), TypeError, "own nodes"),
        (lambda: kelpor.gallai_edmonds(EDGES, N, method="fast"), ValueError, 'unknown method "fast"'),
        (lambda: kelpor.gallai_edmonds([(0, 10)], N), kelpor.Error, "not below the vertex count"),
    ],
)
def test_bad_input_is_refused_with_its_reason(call, error, message):
    with pytest.raises(error, match=message):
        call()
