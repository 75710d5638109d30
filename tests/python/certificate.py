"""The independent check of a matching and its Tutte-Berge barrier."""


def odd_components_without(n, edges, removed):
    """The components of odd size left once the vertices `removed` are taken out."""
    parent = list(range(n))

    def root(v):
        while parent[v] != v:
            parent[v] = parent[parent[v]]
            v = parent[v]
        return v

    for u, v in edges:
        if u in removed or v in removed:
            continue
        parent[root(u)] = root(v)
    sizes = {}
    for v in range(n):
        if v not in removed:
            sizes[root(v)] = sizes.get(root(v), 0) + 1
    return sum(1 for size in sizes.values() if size % 2 == 1)


def certificate_violation(n, edges, matched, barrier):
    """None when `matched` is a matching of the graph and `barrier` proves it
    maximum by the Tutte-Berge formula; else the rule that broke."""
    graph_edges = {frozenset((u, v)) for u, v in edges}
    seen = set()
    for u, v in matched:
        if u == v or frozenset((u, v)) not in graph_edges:
            return f"({u}, {v}) is no edge of the graph"
        if u in seen or v in seen:
            return f"a vertex of ({u}, {v}) is matched twice"
        seen.update((u, v))
    removed = set(barrier)
    if len(removed) != len(barrier) or not all(0 <= v < n for v in removed):
        return f"the barrier {sorted(barrier)} is no set of vertices"
    bound = (n + len(removed) - odd_components_without(n, edges, removed)) // 2
    if bound != len(matched):
        return f"the barrier bounds the matching by {bound}, not by its size {len(matched)}"
    return None
