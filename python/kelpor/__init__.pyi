from typing import Any, Hashable, Iterable, Literal, NamedTuple, Protocol, SupportsIndex, overload

import numpy as np
from numpy.typing import NDArray

from kelpor._kelpor import Error as Error
from kelpor._kelpor import Graph as Graph
from kelpor._kelpor import __version__ as __version__
from kelpor._kelpor import _Edges, _Source

__all__ = ["Error", "Graph", "Stats", "__version__", "gallai_edmonds", "maximum_matching", "read"]

class _NetworkxGraph(Protocol):
    def is_directed(self) -> bool: ...
    def is_multigraph(self) -> bool: ...

class _SparseMatrix(Protocol):
    @property
    def shape(self) -> tuple[int, ...]: ...
    def tocoo(self) -> Any: ...

_Indexed = Graph | _SparseMatrix | _Edges
_Array = NDArray[np.int64]
_LabelMatching = set[tuple[Any, Any]]

class Stats(NamedTuple):
    phases: int
    blooms: int
    augmentations: int
    start_matched: int
    searches: int
    search_steps: int
    passes: int
    pass_steps: int

def read(source: _Source, format: str | None = None) -> Graph: ...

# (D, A, C): node labels for a networkx graph, vertex numbers for the rest.
@overload
def gallai_edmonds(
    graph: _NetworkxGraph, n: None = None, *, method: str = "auto"
) -> tuple[set[Any], set[Any], set[Any]]: ...
@overload
def gallai_edmonds(
    graph: _Indexed, n: SupportsIndex | None = None, *, method: str = "auto"
) -> tuple[set[int], set[int], set[int]]: ...

# A networkx graph gives sets of its labels, every other input arrays;
# certificate adds the barrier and stats the statistics, in that order.
@overload
def maximum_matching(
    graph: _NetworkxGraph,
    n: None = None,
    *,
    certificate: Literal[False] = False,
    method: str = "auto",
    start: Iterable[tuple[Hashable, Hashable]] | None = None,
    stats: Literal[False] = False,
    threads: SupportsIndex = 1,
) -> _LabelMatching: ...
@overload
def maximum_matching(
    graph: _NetworkxGraph,
    n: None = None,
    *,
    certificate: Literal[True],
    method: str = "auto",
    start: Iterable[tuple[Hashable, Hashable]] | None = None,
    stats: Literal[False] = False,
    threads: SupportsIndex = 1,
) -> tuple[_LabelMatching, set[Any]]: ...
@overload
def maximum_matching(
    graph: _NetworkxGraph,
    n: None = None,
    *,
    certificate: Literal[False] = False,
    method: str = "auto",
    start: Iterable[tuple[Hashable, Hashable]] | None = None,
    stats: Literal[True],
    threads: SupportsIndex = 1,
) -> tuple[_LabelMatching, Stats]: ...
@overload
def maximum_matching(
    graph: _NetworkxGraph,
    n: None = None,
    *,
    certificate: Literal[True],
    method: str = "auto",
    start: Iterable[tuple[Hashable, Hashable]] | None = None,
    stats: Literal[True],
    threads: SupportsIndex = 1,
) -> tuple[_LabelMatching, set[Any], Stats]: ...
@overload
def maximum_matching(
    graph: _Indexed,
    n: SupportsIndex | None = None,
    *,
    certificate: Literal[False] = False,
    method: str = "auto",
    start: _Edges | None = None,
    stats: Literal[False] = False,
    threads: SupportsIndex = 1,
) -> _Array: ...
@overload
def maximum_matching(
    graph: _Indexed,
    n: SupportsIndex | None = None,
    *,
    certificate: Literal[True],
    method: str = "auto",
    start: _Edges | None = None,
    stats: Literal[False] = False,
    threads: SupportsIndex = 1,
) -> tuple[_Array, _Array]: ...
@overload
def maximum_matching(
    graph: _Indexed,
    n: SupportsIndex | None = None,
    *,
    certificate: Literal[False] = False,
    method: str = "auto",
    start: _Edges | None = None,
    stats: Literal[True],
    threads: SupportsIndex = 1,
) -> tuple[_Array, Stats]: ...
@overload
def maximum_matching(
    graph: _Indexed,
    n: SupportsIndex | None = None,
    *,
    certificate: Literal[True],
    method: str = "auto",
    start: _Edges | None = None,
    stats: Literal[True],
    threads: SupportsIndex = 1,
) -> tuple[_Array, _Array, Stats]: ...
@overload
def maximum_matching(
    graph: Any,
    n: SupportsIndex | None = None,
    *,
    certificate: bool = False,
    method: str = "auto",
    start: Any = None,
    stats: bool = False,
    threads: SupportsIndex = 1,
) -> Any: ...
