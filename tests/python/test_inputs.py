"""Bad input gives a Python error that says what is wrong; files are read
from paths and file objects."""

import io
import pathlib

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
    # Past 2^63 an end wrapped round to 64 bits signed would read as negative.
    ("vertex 2^63 in a list", lambda: kelpor.maximum_matching([(0, 1), (2**63, 2)], n=3),
     ValueError, r"edge 1 \(9223372036854775808, 2\): vertex 9223372036854775808 is too large"),
    ("vertex 2^63 in a uint64 array", lambda: kelpor.maximum_matching(np.array([[0, 2**63]], dtype=np.uint64), n=3),
     ValueError, r"edge 0 \(0, 9223372036854775808\): vertex 9223372036854775808 is too large"),
    ("vertex 2^64 in a set", lambda: kelpor.maximum_matching({(0, 2**64)}, n=3),
     ValueError, r"vertex 18446744073709551616 is too large"),
    ("vertex -2^64 from a generator", lambda: kelpor.maximum_matching(((0, -2**64) for _ in range(1)), n=3),
     ValueError, r"vertex -18446744073709551616 is negative"),
    ("start vertex 2^63", lambda: kelpor.maximum_matching([(0, 1)], n=2, start=[(0, 2**63)]),
     ValueError, r"start edge 0 \(0, 9223372036854775808\): vertex 9223372036854775808 is too large"),
    ("n of 2^63", lambda: kelpor.maximum_matching([], n=2**63),
     ValueError, r"the vertex count 9223372036854775808 is above 2147483647"),
    ("three ends in a pair", lambda: kelpor.maximum_matching([(0, 1), (1, 2, 0)], n=3),
     ValueError, r"edge 1 is \(1, 2, 0\), not a pair of vertices"),
    ("float end in a list", lambda: kelpor.maximum_matching([(0, 1.5)], n=2),
     TypeError, r"edge 0 \(0, 1.5\): edge ends must be integers, got float"),
    ("edges no iterable", lambda: kelpor.maximum_matching(7, n=2),
     TypeError, r"edges must be an array or an iterable of pairs, got int"),
    ("non-square matrix", lambda: kelpor.maximum_matching(scipy.sparse.csr_matrix((2, 3))),
     ValueError, r"the matrix must be square, got shape \(2, 3\)"),
    ("three columns", lambda: kelpor.maximum_matching(np.zeros((4, 3), dtype=int), n=5),
     ValueError, r"edges must have shape \(k, 2\), got shape \(4, 3\)"),
    ("one pair alone", lambda: kelpor.maximum_matching((0, 1), n=2),
     ValueError, r"edge 0 is 0, not a pair of vertices"),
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
    ("negative threads", lambda: kelpor.maximum_matching([(0, 1)], n=2, threads=-1),
     ValueError, r"threads must not be negative, got -1"),
    ("threads not an integer", lambda: kelpor.maximum_matching([(0, 1)], n=2, threads=1.5),
     TypeError, r"threads must be an integer, got float"),
    ("unknown format", lambda: kelpor.read("examples/triangle.grf", format="csv"),
     ValueError, r'unknown format "csv": grf, dimacs, mtx or edges'),
    ("missing file", lambda: kelpor.read("examples/no-such-graph.grf"),
     FileNotFoundError, r"No such file or directory: 'examples/no-such-graph.grf'"),
    ("missing file as a Path", lambda: kelpor.Graph.read(pathlib.Path("examples/no-such-graph.grf")),
     FileNotFoundError, r"No such file or directory: 'examples/no-such-graph.grf'"),
    ("a folder", lambda: kelpor.read("examples"),
     IsADirectoryError, r"Is a directory: 'examples'"),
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


# Each rule of a starting matching, in the graph's own terms: vertices for
# an edge array, node labels for networkx.
PATH_ABCD = nx.path_graph(["a", "b", "c", "d"])
BAD_STARTS = [
    ("loop", lambda: kelpor.maximum_matching([(0, 1)], n=2, start=[(1, 1)]),
     r"start edge 0 \(1, 1\): a loop matches no vertex"),
    ("vertex twice", lambda: kelpor.maximum_matching([(0, 1), (1, 2)], n=3, start=[(0, 1), (1, 2)]),
     r"start edge 1 \(1, 2\): vertex 1 is already in start edge 0 \(0, 1\)"),
    ("no edge", lambda: kelpor.maximum_matching([(0, 1), (1, 2)], n=3, start=[(0, 2)]),
     r"start edge 0 \(0, 2\) is not an edge of the graph"),
    ("vertex out of range", lambda: kelpor.maximum_matching([(0, 1)], n=2, start=[(0, 2)]),
     r"start edge 0 \(0, 2\): vertex 2 is not below the vertex count 2"),
    ("networkx loop", lambda: kelpor.maximum_matching(PATH_ABCD, start=[("c", "c")]),
     r"start edge 0 \('c', 'c'\): a loop matches no vertex"),
    ("networkx node twice", lambda: kelpor.maximum_matching(PATH_ABCD, start=[("a", "b"), ("c", "b")]),
     r"start edge 1 \('c', 'b'\): node 'b' is already in start edge 0 \('a', 'b'\)"),
    ("networkx no edge", lambda: kelpor.maximum_matching(PATH_ABCD, start=[("a", "c")]),
     r"start edge 0 \('a', 'c'\) is not an edge of the graph"),
    ("networkx unknown node", lambda: kelpor.maximum_matching(PATH_ABCD, start=[("a", "z")]),
     r"start edge 0 \('a', 'z'\): 'z' is no node of the graph"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in BAD_STARTS], ids=[case[0] for case in BAD_STARTS])
def test_a_start_that_is_no_matching_is_refused_with_its_rule(call, message):
    with pytest.raises(kelpor.Error, match=f"^{message}$"):
        call()


@pytest.mark.parametrize("name, text, message", MALFORMED_FILES, ids=[case[0] for case in MALFORMED_FILES])
def test_a_malformed_file_raises_the_readers_message(tmp_path, name, text, message):
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(kelpor.Error) as raised:
        kelpor.read(path)
    assert str(raised.value) == f"{path}: {message}"


@pytest.mark.parametrize("opened", [
    lambda path: io.BytesIO(path.read_bytes()),
    lambda path: io.StringIO(path.read_text()),
    lambda path: open(path, "rb"),
], ids=["BytesIO", "StringIO", "opened file"])
def test_a_malformed_stream_is_named_in_the_message(tmp_path, opened):
    path = tmp_path / "short.grf"
    path.write_text("p 3 2\na 1 2\n")
    stream = opened(path)
    with stream, pytest.raises(kelpor.Error) as raised:
        kelpor.read(stream)
    shown = str(path) if hasattr(stream, "name") else f"<{type(stream).__name__}>"
    assert str(raised.value) == f"{shown}: Wrong number of edges"


def test_library_errors_are_value_errors():
    assert issubclass(kelpor.Error, ValueError)


def test_a_graph_takes_pairs_or_an_integer_array_only():
    assert kelpor.Graph(3, [(0, 1), (1, 2)]).edges().tolist() == [[0, 1], [1, 2]]
    assert kelpor.Graph(np.int64(3), zip([0, 1], [1, 2])).edges().tolist() == [[0, 1], [1, 2]]
    assert kelpor.Graph(3, np.array([[2, 1]], dtype=np.uint8)).edges().tolist() == [[2, 1]]
    with pytest.raises(TypeError, match="edge ends must be integers, got float64"):
        kelpor.Graph(3, np.array([[0.0, 1.0]]))
