"""Bad input gives a Python error that says what is wrong."""

import networkx as nx
import numpy as np
import pytest
import scipy.sparse

import kelpor

BAD_INPUTS = [
    ("negative vertex", lambda: kelpor.maximum_matching([(0, 1), (-1, 2)], n=3),
     ValueError, r"edge 1 \(-1, 2\): vertex -1 is negative"),
    ("vertex out of range", lambda: kelpor.maximum_matching([(0, 1), (1, 3)], n=3),
     ValueError, r"edge 1 \(1, 3\): vertex 3 is not below the vertex count 3"),
    ("vertex above 2^31", lambda: kelpor.maximum_matching(np.array([[0, 2**40]]), n=3),
     ValueError, r"vertex 1099511627776 is too large"),
    ("non-square matrix", lambda: kelpor.maximum_matching(scipy.sparse.csr_matrix((2, 3))),
     ValueError, r"the matrix must be square, got shape \(2, 3\)"),
    ("three columns", lambda: kelpor.maximum_matching(np.zeros((4, 3), dtype=int), n=5),
     ValueError, r"edges must have shape \(k, 2\), got shape \(4, 3\)"),
    ("one pair alone", lambda: kelpor.maximum_matching((0, 1), n=2),
     ValueError, r"edges must have shape \(k, 2\), got shape \(2,\)"),
    ("empty rows of three", lambda: kelpor.maximum_matching(np.zeros((0, 3), dtype=int), n=5),
     ValueError, r"got shape \(0, 3\)"),
    ("float ends", lambda: kelpor.maximum_matching(np.array([[0.0, 1.5]]), n=2),
     TypeError, r"edge ends must be integers, got float64"),
    ("no n", lambda: kelpor.maximum_matching([(0, 1)]),
     TypeError, r"an edge array needs n"),
    ("n not an integer", lambda: kelpor.maximum_matching([(0, 1)], n=2.0),
     TypeError, r"n must be an integer, got float"),
    ("negative n", lambda: kelpor.maximum_matching([], n=-1),
     ValueError, r"n must not be negative, got -1"),
    ("n too large", lambda: kelpor.maximum_matching([], n=2**31),
     ValueError, r"the vertex count 2147483648 is above 2147483647"),
    ("n with a networkx graph", lambda: kelpor.maximum_matching(nx.path_graph(3), n=3),
     TypeError, r"n is for edge arrays"),
    ("n with a kelpor.Graph", lambda: kelpor.maximum_matching(kelpor.Graph(2, [(0, 1)]), n=2),
     TypeError, r"n is for edge arrays"),
    ("directed graph", lambda: kelpor.maximum_matching(nx.DiGraph([(0, 1)])),
     TypeError, r"needs an undirected graph"),
    ("unknown method", lambda: kelpor.maximum_matching([(0, 1)], n=2, method="fast"),
     ValueError, r'unknown method "fast": auto or mv'),
    ("unknown format", lambda: kelpor.read("examples/triangle.grf", format="csv"),
     ValueError, r'unknown format "csv": grf, dimacs, mtx or edges'),
    ("missing file", lambda: kelpor.read("examples/no-such-graph.grf"),
     kelpor.Error, r"examples/no-such-graph.grf: cannot open the file: No such file or directory"),
]


@pytest.mark.parametrize("call, error, message", [case[1:] for case in BAD_INPUTS],
                         ids=[case[0] for case in BAD_INPUTS])
def test_bad_input_is_refused_with_its_reason(call, error, message):
    with pytest.raises(error, match=message):
        call()


MALFORMED_FILES = [
    ("bad.grf", "p 3 2\na 1 2\na 2 5\n", "Vertex 5 out of range"),
    ("short.grf", "p 3 2\na 1 2\n", "Wrong number of edges"),
    ("bad.dimacs", "p edge 3 1\ne 1 x\n", 'line 2: expected "e <u> <v>" or "e <u> <v> <weight>"'),
]


@pytest.mark.parametrize("name, text, message", MALFORMED_FILES, ids=[case[0] for case in MALFORMED_FILES])
def test_a_malformed_file_raises_the_readers_message(tmp_path, name, text, message):
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(kelpor.Error) as raised:
        kelpor.read(path)
    assert str(raised.value) == f"{path}: {message}"


def test_library_errors_are_value_errors():
    assert issubclass(kelpor.Error, ValueError)


def test_a_graph_takes_a_sequence_or_an_integer_array_only():
    assert kelpor.Graph(3, [(0, 1), (1, 2)]).edges().tolist() == [[0, 1], [1, 2]]
    assert kelpor.Graph(3, np.array([[2, 1]], dtype=np.uint8)).edges().tolist() == [[2, 1]]
    with pytest.raises(TypeError, match="edge ends must be integers, got float64"):
        kelpor.Graph(3, np.array([[0.0, 1.0]]))
