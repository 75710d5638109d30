import os
from typing import Any, Iterable, Protocol, SupportsIndex

import numpy as np
from numpy.typing import NDArray

class _Readable(Protocol):
    def read(self, size: int, /) -> str | bytes: ...

# Anything kelpor.read opens: a path, or a file object in binary or text mode.
_Source = str | bytes | os.PathLike[str] | os.PathLike[bytes] | _Readable
_Edges = NDArray[np.integer[Any]] | Iterable[Iterable[SupportsIndex]]

__version__: str

class Error(ValueError): ...

class Graph:
    def __init__(self, n: SupportsIndex, edges: _Edges) -> None: ...
    @property
    def n(self) -> int: ...
    @property
    def edge_count(self) -> int: ...
    def edges(self) -> NDArray[np.int64]: ...
    # Set by the package: kelpor.read.
    @staticmethod
    def read(source: _Source, format: str | None = None) -> Graph: ...

def read_path(path: str | bytes, format: str | None = None) -> Graph: ...
def match(
    graph: Graph, method: str = "auto", start: _Edges | None = None, threads: SupportsIndex = 1
) -> tuple[NDArray[np.int64], NDArray[np.int64], dict[str, int]]: ...
