"""Maximum-cardinality matching in general graphs.

    >>> import kelpor, networkx as nx
    >>> sorted(kelpor.maximum_matching(nx.path_graph(["a", "b", "c", "d"])))
    [('a', 'b'), ('c', 'd')]

maximum_matching takes a networkx graph, an edge array with its vertex
count n, a SciPy sparse matrix or a kelpor.Graph; read reads a graph file.
Bad input raises kelpor.Error (a ValueError) or TypeError. The engine runs
with the GIL released, so other Python threads go on meanwhile.
"""

import itertools
import operator
import os
import sys

import numpy as np

from kelpor._kelpor import Error, Graph
from kelpor._kelpor import match as _match

__all__ = ["Error", "Graph", "maximum_matching", "read"]


def read(path, format=None):
    """Reads a graph file into a kelpor.Graph.

    format is "grf", "dimacs", "mtx" or "edges" (a plain edge list, vertices
    from 0); None takes it from the file's name (".mtx" Matrix Market,
    ".dimacs" or ".col" DIMACS, anything else grf). gzip input is inflated.
    A file that cannot be read or is malformed raises kelpor.Error with the
    reader's message, after the path.
    """
    return Graph.read(os.fspath(path), format)


def maximum_matching(graph, n=None, *, certificate=False, method="auto"):
    """A maximum-cardinality matching of graph.

    graph may be
      - a networkx graph (undirected, multigraphs too): the result is a set
        of (u, v) tuples in the graph's own node labels, as networkx's
        matching functions return;
      - an edge array: any sequence of pairs, or a NumPy integer array of
        shape (k, 2), of vertices 0 .. n-1, with n given;
      - a SciPy sparse matrix, square: its nonzero pattern, symmetrised, on
        vertices 0 .. n-1 (the diagonal gives loops, which match nothing);
      - a kelpor.Graph.
    For all but networkx graphs the result is a NumPy array of shape (k, 2),
    one row (u, v) per matched edge, u < v, sorted.

    With certificate=True the result is a pair (matching, barrier): a set S
    of vertices (a set of labels for networkx, else an ascending array) such
    that removing S leaves n - 2k + |S| components of odd size, k being the
    matching's size, which proves that no matching is larger.

    method is "auto" (the fastest) or "mv" (Micali-Vazirani phases only).
    """
    nx = sys.modules.get("networkx")
    if nx is not None and isinstance(graph, nx.Graph):
        return _match_networkx(graph, n, certificate, method)
    if isinstance(graph, Graph):
        if n is not None:
            raise TypeError("n is for edge arrays: a kelpor.Graph has its own vertex count")
        return _finish(graph, certificate, method)
    sparse = sys.modules.get("scipy.sparse")
    if sparse is not None and sparse.issparse(graph):
        return _finish(_graph_of_matrix(graph, n), certificate, method)
    return _finish(Graph(_vertex_count(n), graph), certificate, method)


def _finish(graph, certificate, method):
    matched, barrier, _ = _match(graph, method)
    return (matched, barrier) if certificate else matched


def _match_networkx(graph, n, certificate, method):
    if n is not None:
        raise TypeError("n is for edge arrays: a networkx graph has its own nodes")
    if graph.is_directed():
        raise TypeError("maximum_matching needs an undirected graph; convert with to_undirected()")
    nodes = list(graph)
    index = {node: k for k, node in enumerate(nodes)}
    ends = map(index.__getitem__, itertools.chain.from_iterable(graph.edges()))
    edges = np.fromiter(ends, dtype=np.int64, count=2 * graph.number_of_edges()).reshape(-1, 2)
    matched, barrier = _finish(Graph(len(nodes), edges), True, method)
    matching = {(nodes[u], nodes[v]) for u, v in matched.tolist()}
    if not certificate:
        return matching
    return matching, {nodes[v] for v in barrier.tolist()}


def _vertex_count(n):
    if n is None:
        raise TypeError("an edge array needs n, the vertex count")
    try:
        return operator.index(n)
    except TypeError:
        raise TypeError(f"n must be an integer, got {type(n).__name__}") from None


def _graph_of_matrix(matrix, n):
    if n is not None:
        raise TypeError("n is for edge arrays: a matrix has its own size")
    rows, columns = matrix.shape
    if rows != columns:
        raise ValueError(f"the matrix must be square, got shape {matrix.shape}")
    entries = matrix.tocoo()
    nonzero = entries.data != 0
    lower = np.minimum(entries.row[nonzero], entries.col[nonzero]).astype(np.int64)
    upper = np.maximum(entries.row[nonzero], entries.col[nonzero]).astype(np.int64)
    # (i, j) and (j, i) are one edge.
    pairs = np.unique(lower * rows + upper)
    return Graph(rows, np.stack([pairs // rows, pairs % rows], axis=1))
