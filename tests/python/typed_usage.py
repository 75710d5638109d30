"""What the type stubs give a caller, checked by mypy and never run: each
assert_type must hold, and each call marked with an ignore must be refused
(the check warns of an ignore nothing needed)."""

import io
import pathlib
from typing import Any, assert_type

import numpy as np
from numpy.typing import NDArray

import kelpor

Array = NDArray[np.int64]
Labels = set[tuple[Any, Any]]
EDGES = [(0, 1), (1, 2), (2, 3)]


class LabelledGraph:
    """What the stubs take for a networkx graph, which has no types of its own."""

    def is_directed(self) -> bool:
        return False

    def is_multigraph(self) -> bool:
        return False


def edge_inputs() -> None:
    assert_type(kelpor.maximum_matching(EDGES, n=4), Array)
    assert_type(kelpor.maximum_matching(set(EDGES), 4), Array)
    assert_type(kelpor.maximum_matching(zip([0, 2], [1, 3]), n=4), Array)
    assert_type(kelpor.maximum_matching(((u, u + 1) for u in range(3)), n=4), Array)
    assert_type(kelpor.maximum_matching(np.array(EDGES, dtype=np.int64), n=4, start=[(0, 1)]), Array)
    assert_type(kelpor.maximum_matching(EDGES, n=4, method="mv", threads=0), Array)
    assert_type(kelpor.maximum_matching(kelpor.Graph(4, EDGES), method="MV"), Array)


def results() -> None:
    assert_type(kelpor.maximum_matching(EDGES, n=4, certificate=True), tuple[Array, Array])
    assert_type(kelpor.maximum_matching(EDGES, n=4, stats=True), tuple[Array, kelpor.Stats])
    assert_type(kelpor.maximum_matching(EDGES, n=4, certificate=True, stats=True),
                tuple[Array, Array, kelpor.Stats])
    assert_type(kelpor.maximum_matching(LabelledGraph()), Labels)
    assert_type(kelpor.maximum_matching(LabelledGraph(), certificate=True), tuple[Labels, set[Any]])
    assert_type(kelpor.maximum_matching(LabelledGraph(), stats=True), tuple[Labels, kelpor.Stats])
    assert_type(kelpor.maximum_matching(LabelledGraph(), start=[("a", "b")], certificate=True, stats=True),
                tuple[Labels, set[Any], kelpor.Stats])
    matched, stats = kelpor.maximum_matching(EDGES, n=4, stats=True)
    assert_type(stats.pass_steps, int)


def classes() -> None:
    assert_type(kelpor.gallai_edmonds(EDGES, 4), tuple[set[int], set[int], set[int]])
    assert_type(kelpor.gallai_edmonds(kelpor.Graph(4, EDGES), method="mv"), tuple[set[int], set[int], set[int]])
    assert_type(kelpor.gallai_edmonds(LabelledGraph()), tuple[set[Any], set[Any], set[Any]])


def reading(path: pathlib.Path) -> None:
    assert_type(kelpor.read(path), kelpor.Graph)
    assert_type(kelpor.read(str(path), format="Dimacs"), kelpor.Graph)
    assert_type(kelpor.Graph.read(io.BytesIO(b"p 2 1\na 1 2\n")), kelpor.Graph)
    with open(path) as text:
        assert_type(kelpor.Graph.read(text), kelpor.Graph)
    assert_type(kelpor.read(path).edges(), Array)
    assert_type(kelpor.__version__, str)


def refused() -> None:
    kelpor.read(3)  # type: ignore[arg-type]
    kelpor.maximum_matching(EDGES, n=4, certificate="yes")  # type: ignore[call-overload]
    kelpor.maximum_matching(EDGES, n=4, sizes=True)  # type: ignore[call-overload]
    kelpor.gallai_edmonds(EDGES, n=4, certificate=True)  # type: ignore[call-overload]
