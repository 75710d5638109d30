"""Maximum-cardinality matching in general graphs.

    >>> import kelpor, networkx as nx
    >>> sorted(kelpor.maximum_matching(nx.path_graph(["a", "b", "c", "d"])))
    [('a', 'b'), ('c', 'd')]

maximum_matching takes a networkx graph, edges with their vertex count n
(a NumPy array, or any iterable of pairs: a list, a set, a generator, a
zip), a SciPy sparse matrix or a kelpor.Graph; read reads a graph file from
a path or a file object. Bad input raises kelpor.Error (a ValueError),
ValueError or TypeError; a file that cannot be opened raises the OSError
open() raises, such as FileNotFoundError. The engine runs with the GIL
released, so other Python threads go on meanwhile; Ctrl-C (SIGINT) stops
a run with KeyboardInterrupt, leaving the graph as it was.
"""

import os
import re
import sys
import tempfile
import typing

import numpy as np

from kelpor._kelpor import Error, Graph, __version__
from kelpor._kelpor import classes as _classes
from kelpor._kelpor import graph_of_networkx as _graph_of_networkx
from kelpor._kelpor import labelled_pairs as _labelled_pairs
from kelpor._kelpor import labelled_set as _labelled_set
from kelpor._kelpor import match as _match
from kelpor._kelpor import read_path as _read_path

__all__ = ["Error", "Graph", "Stats", "__version__", "gallai_edmonds", "maximum_matching", "read"]


class Stats(typing.NamedTuple):
    """What a run did. phases, blooms and augmentations count for both
    methods; the others only for "auto", and are 0 for "mv"."""

    phases: int  # Micali-Vazirani phases
    blooms: int  # blooms, and auto's blossoms
    augmentations: int  # augmenting paths flipped
    start_matched: int  # edges Karp-Sipser matched
    searches: int  # alternating-tree searches
    search_steps: int  # edges those searches looked at
    passes: int  # forest passes
    pass_steps: int  # edges those passes looked at


def read(source, format=None):
    """Reads a graph file into a kelpor.Graph.

    source is a path (a str, bytes or os.PathLike such as pathlib.Path) or
    a file object open for reading, in binary or text mode. format is
    "grf", "dimacs", "mtx" or "edges" (a plain edge list, vertices from 0),
    in any case; None takes it from the file's name (".mtx" Matrix Market,
    ".dimacs" or ".col" DIMACS, ".edges" or ".edgelist" a plain edge list,
    anything else grf, also behind ".gz"), a
    file object's from its name attribute, if any. gzip input is inflated.
    A path that cannot be opened raises the OSError open() raises
    (FileNotFoundError, PermissionError, ...); a malformed file raises
    kelpor.Error with the reader's message, after the path or the file
    object's name.
    """
    if hasattr(source, "read"):
        return _read_stream(source, format)
    path = os.fspath(source)
    # The library says only "cannot open the file"; Python callers expect the OSError.
    with open(path, "rb"):
        pass
    return _read_path(path, format)


Graph.read = staticmethod(read)


def _read_stream(stream, format):
    """The library reads paths: the stream is copied to a file of the same
    name in a folder of its own, so that the name still picks the format."""
    name = getattr(stream, "name", None)
    shown = name if isinstance(name, str) else f"<{type(stream).__name__}>"
    with tempfile.TemporaryDirectory(prefix="kelpor-") as folder:
        path = os.path.join(folder, os.path.basename(shown) or "stream")
        with open(path, "wb") as copy:
            _copy(stream, copy)
        try:
            return _read_path(path, format)
        except Error as error:
            raise Error(shown + str(error)[len(path):]) from None


def _copy(stream, copy):
    while chunk := stream.read(1 << 20):
        copy.write(chunk.encode() if isinstance(chunk, str) else chunk)


def maximum_matching(graph, n=None, *, certificate=False, method="auto", start=None, stats=False, threads=1):
    """A maximum-cardinality matching of graph.

    graph may be
      - a networkx graph (undirected, multigraphs too): the result is a set
        of (u, v) tuples in the graph's own node labels, as networkx's
        matching functions return;
      - edges with n, the vertex count: a NumPy integer array of shape
        (k, 2), or any iterable of pairs (a list, a tuple, a set, a
        generator, a zip) of vertices 0 .. n-1;
      - a SciPy sparse matrix, square: an edge i-j for each stored entry
        (i, j), explicit zeros too, as SciPy counts them in nnz; (i, j) and
        (j, i) give one edge, and the diagonal loops, which match nothing;
      - a kelpor.Graph.
    For all but networkx graphs the result is a NumPy array of shape (k, 2),
    one row (u, v) per matched edge, u < v, sorted.

    method is "auto" (the fastest) or "mv" (Micali-Vazirani phases only),
    in any case. start is a matching to begin from, in the form of the
    edges (node labels for a networkx graph): each pair an edge of the
    graph, no vertex in two. Every vertex it matches stays matched.
    threads is how many threads the run may use; 0 means every core the
    process may run on. With 1, the default, the matching is the same on
    every run; with more, "auto" may give another maximum matching from run
    to run. "mv" runs on one thread.

    With certificate=True the barrier follows the matching: a set S of
    vertices (a set of labels for networkx, else an ascending array) such
    that removing S leaves n - 2k + |S| components of odd size, k being the
    matching's size, which proves that no matching is larger. With
    stats=True the run's kelpor.Stats come last:
    matching, barrier, stats = maximum_matching(G, certificate=True, stats=True).
    """
    nx = sys.modules.get("networkx")
    if nx is not None and isinstance(graph, nx.Graph):
        return _match_networkx(graph, n, method, start, threads, (certificate, stats))
    if isinstance(graph, Graph):
        if n is not None:
            raise TypeError("n is for edge arrays: a kelpor.Graph has its own vertex count")
        return _finish(_match(graph, method, start, threads), (certificate, stats))
    sparse = sys.modules.get("scipy.sparse")
    if sparse is not None and sparse.issparse(graph):
        return _finish(_match(_graph_of_matrix(graph, n), method, start, threads), (certificate, stats))
    if n is None:
        raise TypeError("an edge array needs n, the vertex count")
    return _finish(_match(Graph(n, graph), method, start, threads), (certificate, stats))


def gallai_edmonds(graph, n=None, *, method="auto"):
    """The Gallai-Edmonds decomposition of graph's vertices: (D, A, C).

    D holds the vertices that some maximum matching leaves free, A the
    neighbours of D outside D, C the rest, which every maximum matching
    covers; A is a barrier that proves a maximum matching maximum. graph
    and n are as maximum_matching takes them; the three are sets of the
    graph's own node labels for a networkx graph, else of vertices
    0 .. n-1. method is "auto" or "mv", in any case: either finds a
    maximum matching, and the classes do not depend on which.
    """
    labels, indexed = _indexed_graph(graph, n)
    status = _classes(indexed, method)
    classes = tuple(set(np.flatnonzero(status == k).tolist()) for k in range(3))
    if labels is None:
        return classes
    return tuple({labels[v] for v in vertices} for vertices in classes)


def _indexed_graph(graph, n):
    """(the node labels by vertex, or None where they are the vertices
    themselves; the kelpor.Graph), for any input maximum_matching takes."""
    nx = sys.modules.get("networkx")
    if nx is not None and isinstance(graph, nx.Graph):
        if n is not None:
            raise TypeError("n is for edge arrays: a networkx graph has its own nodes")
        if graph.is_directed():
            raise TypeError("gallai_edmonds needs an undirected graph; convert with to_undirected()")
        indexed, nodes = _graph_of_networkx(graph)
        return nodes, indexed
    if isinstance(graph, Graph):
        if n is not None:
            raise TypeError("n is for edge arrays: a kelpor.Graph has its own vertex count")
        return None, graph
    sparse = sys.modules.get("scipy.sparse")
    if sparse is not None and sparse.issparse(graph):
        return None, _graph_of_matrix(graph, n)
    if n is None:
        raise TypeError("an edge array needs n, the vertex count")
    return None, Graph(n, graph)


def _finish(run, wanted):
    """The matching alone, or a tuple of it and what was asked for: the
    barrier, the statistics."""
    matched, barrier, statistics = run
    certificate, stats = wanted
    extra = ((barrier,) if certificate else ()) + ((Stats(**statistics),) if stats else ())
    return (matched, *extra) if extra else matched


def _match_networkx(graph, n, method, start, threads, wanted):
    if n is not None:
        raise TypeError("n is for edge arrays: a networkx graph has its own nodes")
    if graph.is_directed():
        raise TypeError("maximum_matching needs an undirected graph; convert with to_undirected()")
    indexed, nodes = _graph_of_networkx(graph)
    start_labels = start_ends = None
    if start is not None:
        index = {node: k for k, node in enumerate(nodes)}
        start_labels = [_label_pair(k, pair) for k, pair in enumerate(start)]
        start_ends = [_start_indexes(k, pair, index) for k, pair in enumerate(start_labels)]
    try:
        matched, barrier, statistics = _match(indexed, method, start_ends, threads)
    except Error as error:
        raise Error(_in_labels(str(error), start_labels, nodes)) from None
    return _finish((_labelled_pairs(matched, nodes), _labelled_set(barrier, nodes), statistics), wanted)


def _label_pair(k, pair):
    try:
        u, v = pair
    except (TypeError, ValueError):
        raise ValueError(f"start edge {k} is {pair!r}, not a pair of nodes") from None
    return u, v


def _start_indexes(k, pair, index):
    for label in pair:
        if label not in index:
            raise Error(f"start edge {k} ({pair[0]!r}, {pair[1]!r}): {label!r} is no node of the graph")
    return index[pair[0]], index[pair[1]]


def _in_labels(message, start_labels, nodes):
    """The library's message on a start, which names vertices by their
    indexes, in the graph's node labels."""
    if start_labels is None:
        return message

    def start_edge(found):
        u, v = start_labels[int(found[1])]
        return f"start edge {found[1]} ({u!r}, {v!r})"

    message = re.sub(r"start edge (\d+) \(\d+, \d+\)", start_edge, message)
    return re.sub(r"vertex (\d+)", lambda found: f"node {nodes[int(found[1])]!r}", message)


def _graph_of_matrix(matrix, n):
    if n is not None:
        raise TypeError("n is for edge arrays: a matrix has its own size")
    rows, columns = matrix.shape
    if rows != columns:
        raise ValueError(f"the matrix must be square, got shape {matrix.shape}")
    # Stored entries, zeros among them, as kelpor.read keeps a Matrix Market
    # file's: so a matrix and its tocsr() or mmread give the same graph.
    entries = matrix.tocoo()
    lower = np.minimum(entries.row, entries.col).astype(np.int64)
    upper = np.maximum(entries.row, entries.col).astype(np.int64)
    # (i, j) and (j, i) are one edge.
    pairs = np.unique(lower * rows + upper)
    return Graph(rows, np.stack([pairs // rows, pairs % rows], axis=1))

