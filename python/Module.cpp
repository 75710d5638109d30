// kelpor._kelpor: the library's Graph and one matching run. Edges come as
// NumPy arrays or any iterable of pairs, or from a networkx graph's
// adjacency; the conversion from SciPy and the reading of file objects live
// in the package's Python half.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "kelpor/kelpor.h"

namespace py = pybind11;

namespace {

std::string typeName(py::handle object) {
    return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

template <class End>
std::string edgeText(const char* what, py::ssize_t k, End u, End v) {
    return std::string(what) + " " + std::to_string(k) + " (" + std::to_string(u) + ", " + std::to_string(v) + ")";
}

std::string edgeText(const char* what, py::ssize_t k, py::handle u, py::handle v) {
    return std::string(what) + " " + std::to_string(k) + " (" + py::str(u).cast<std::string>() + ", " +
           py::str(v).cast<std::string>() + ")";
}

// The ends as the library takes them. An end its 32-bit vertices cannot
// hold (negative, or above its largest count) is caught here; the library
// checks the rest of the range.
template <class End>
std::vector<kelpor::Edge> edgesOfArray(const py::array& array, const char* what) {
    const auto typed = py::array_t<End, py::array::forcecast>::ensure(array);
    const auto ends = typed.template unchecked<2>();
    std::vector<kelpor::Edge> edges;
    edges.reserve(static_cast<std::size_t>(ends.shape(0)));
    for (py::ssize_t k = 0; k < ends.shape(0); ++k) {
        for (End end : {ends(k, 0), ends(k, 1)}) {
            if constexpr (std::is_signed_v<End>) {
                if (end < 0) {
                    throw py::value_error(edgeText(what, k, ends(k, 0), ends(k, 1)) + ": vertex " +
                                          std::to_string(end) + " is negative");
                }
            }
            if (static_cast<std::uint64_t>(end) > kelpor::Graph::kMaxCount) {
                throw py::value_error(edgeText(what, k, ends(k, 0), ends(k, 1)) + ": vertex " +
                                      std::to_string(end) + " is too large");
            }
        }
        edges.emplace_back(static_cast<std::uint32_t>(ends(k, 0)), static_cast<std::uint32_t>(ends(k, 1)));
    }
    return edges;
}

// Any array of integers shaped (k, 2); an empty one is no edge.
std::vector<kelpor::Edge> edgesOfArray(const py::array& array, const char* what) {
    if (array.ndim() == 1 && array.size() == 0) return {};
    if (array.ndim() != 2 || array.shape(1) != 2) {
        throw py::value_error(std::string(what) + "s must have shape (k, 2), got shape " +
                              py::str(array.attr("shape")).cast<std::string>());
    }
    const char kind = array.dtype().kind();
    if (kind == 'u') return edgesOfArray<std::uint64_t>(array, what);
    if (kind == 'i') return edgesOfArray<std::int64_t>(array, what);
    throw py::type_error(std::string(what) + " ends must be integers, got " + py::str(array.dtype()).cast<std::string>());
}

// One end of a Python pair: anything with __index__, of any size, so that
// 2^63 is too large rather than wrapped round to a negative number.
std::uint32_t endOf(py::handle end, const char* what, py::ssize_t k, py::handle u, py::handle v) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(end.ptr()));
    if (!index) {
        PyErr_Clear();
        throw py::type_error(edgeText(what, k, u, v) + ": " + what + " ends must be integers, got " +
                             typeName(end));
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    const std::string vertexText = ": vertex " + py::str(index).cast<std::string>();
    if (overflow < 0 || (overflow == 0 && value < 0)) {
        throw py::value_error(edgeText(what, k, u, v) + vertexText + " is negative");
    }
    if (overflow > 0 || static_cast<std::uint64_t>(value) > kelpor::Graph::kMaxCount) {
        throw py::value_error(edgeText(what, k, u, v) + vertexText + " is too large");
    }
    return static_cast<std::uint32_t>(value);
}

// Any iterable of pairs: lists, tuples, sets, generators, zip.
std::vector<kelpor::Edge> edgesOfIterable(const py::handle& iterable, const char* what) {
    std::vector<kelpor::Edge> edges;
    py::ssize_t k = 0;
    for (py::handle item : py::iter(iterable)) {
        const py::object pair = py::reinterpret_steal<py::object>(PySequence_Fast(item.ptr(), ""));
        if (!pair || PySequence_Fast_GET_SIZE(pair.ptr()) != 2) {
            PyErr_Clear();
            throw py::value_error(std::string(what) + " " + std::to_string(k) + " is " +
                                  py::repr(item).cast<std::string>() + ", not a pair of vertices");
        }
        const py::handle u = PySequence_Fast_GET_ITEM(pair.ptr(), 0);
        const py::handle v = PySequence_Fast_GET_ITEM(pair.ptr(), 1);
        edges.emplace_back(endOf(u, what, k, u, v), endOf(v, what, k, u, v));
        ++k;
    }
    return edges;
}

// NumPy arrays, and whatever turns into one (__array__), by their dtype;
// every other iterable pair by pair.
std::vector<kelpor::Edge> edgesOf(const py::handle& edges, const char* what) {
    if (py::isinstance<py::array>(edges) || py::hasattr(edges, "__array__")) {
        return edgesOfArray(py::module_::import("numpy").attr("asarray")(edges), what);
    }
    if (!py::isinstance<py::iterable>(edges)) {
        throw py::type_error(std::string(what) + "s must be an array or an iterable of pairs, got " +
                             typeName(edges));
    }
    return edgesOfIterable(edges, what);
}

// A non-negative integer argument (anything with __index__) of any size,
// named `name` in errors: its value, or nothing where it is above what a
// long long holds.
std::optional<long long> nonNegativeIndex(const py::handle& argument, const char* name) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(argument.ptr()));
    if (!index) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be an integer, got " + typeName(argument));
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow < 0 || (overflow == 0 && value < 0)) {
        throw py::value_error(std::string(name) + " must not be negative, got " + py::str(index).cast<std::string>());
    }
    if (overflow > 0) return std::nullopt;
    return value;
}

// n of any size; the library refuses what is above its largest count.
std::uint64_t vertexCountOf(const py::handle& n) {
    const std::optional<long long> value = nonNegativeIndex(n, "n");
    if (!value) {
        throw py::value_error("the vertex count " + py::str(n).cast<std::string>() + " is above " +
                              std::to_string(kelpor::Graph::kMaxCount));
    }
    return static_cast<std::uint64_t>(*value);
}

kelpor::Graph makeGraph(const py::handle& n, const py::handle& edges) {
    const std::uint64_t vertexCount = vertexCountOf(n);
    return kelpor::Graph(vertexCount, edgesOf(edges, "edge"));
}

// Names in any case, as the command line takes a format's.
std::string lowerCase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::optional<kelpor::Format> formatNamed(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const std::string lower = lowerCase(*name);
    if (lower == "grf") return kelpor::Format::Grf;
    if (lower == "dimacs") return kelpor::Format::Dimacs;
    if (lower == "mtx") return kelpor::Format::Mtx;
    if (lower == "edges") return kelpor::Format::Edges;
    throw py::value_error("unknown format \"" + *name + "\": grf, dimacs, mtx or edges");
}

kelpor::Method methodNamed(const std::string& name) {
    const std::string lower = lowerCase(name);
    if (lower == "auto") return kelpor::Method::Auto;
    if (lower == "mv") return kelpor::Method::Mv;
    throw py::value_error("unknown method \"" + name + "\": auto or mv");
}

py::array_t<std::int64_t> edgeArrayOf(const std::vector<kelpor::Edge>& edges) {
    py::array_t<std::int64_t> array({static_cast<py::ssize_t>(edges.size()), py::ssize_t{2}});
    auto out = array.mutable_unchecked<2>();
    for (std::size_t k = 0; k < edges.size(); ++k) {
        out(k, 0) = edges[k].first;
        out(k, 1) = edges[k].second;
    }
    return array;
}

py::array_t<std::int64_t> edgesArray(const kelpor::Graph& graph) {
    std::vector<kelpor::Edge> edges;
    edges.reserve(graph.edgeCount());
    for (std::uint64_t k = 0; k < graph.edgeCount(); ++k) edges.push_back(graph.edge(k));
    return edgeArrayOf(edges);
}

py::dict statisticsOf(const kelpor::MatchingStats& stats) {
    py::dict statistics;
    statistics["phases"] = stats.phases;
    statistics["blooms"] = stats.blooms;
    statistics["augmentations"] = stats.augmentations;
    statistics["start_matched"] = stats.startMatched;
    statistics["searches"] = stats.searches;
    statistics["search_steps"] = stats.searchSteps;
    statistics["passes"] = stats.passes;
    statistics["pass_steps"] = stats.passSteps;
    return statistics;
}

// threads as any integer, 0 or more; the library uses at most its own largest count.
unsigned threadsOf(const py::handle& threads) {
    const std::optional<long long> value = nonNegativeIndex(threads, "threads");
    return !value || *value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(*value);
}

// Asked between the engine's steps, with the GIL released: at most every
// 10 ms it takes the GIL and runs Python's signal handlers. One that raises,
// as SIGINT's raises KeyboardInterrupt, stops the run with its exception
// pending.
class SignalCheck {
public:
    bool operator()() {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_) return true;
        next_ = now + kInterval;
        py::gil_scoped_acquire held;
        return PyErr_CheckSignals() == 0;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{10};
    std::chrono::steady_clock::time_point next_{};
};

// (matched edges as a (k, 2) array, u < v, sorted; the barrier, ascending;
// the statistics as a dict), with the GIL released while the engine runs.
py::tuple match(const kelpor::Graph& graph, const std::string& methodName, const py::handle& start,
                const py::handle& threads) {
    kelpor::MatchingOptions options{methodNamed(methodName), {}, threadsOf(threads)};
    if (!start.is_none()) options.start = edgesOf(start, "start edge");
    std::vector<kelpor::Edge> matched;
    std::vector<std::uint32_t> barrier;
    kelpor::MatchingStats stats;
    bool completed = false;
    {
        py::gil_scoped_release released;
        kelpor::Matching matching(graph, std::move(options));
        SignalCheck signals;
        completed = matching.run([&signals] { return signals(); });
        if (completed) {
            matched = matching.matchedEdges();
            barrier = matching.barrier();
            stats = matching.stats();
        }
    }
    // Stopped only by a signal handler's exception, which is pending now.
    if (!completed) throw py::error_already_set();
    py::array_t<std::int64_t> barrierArray(static_cast<py::ssize_t>(barrier.size()));
    std::copy(barrier.begin(), barrier.end(), barrierArray.mutable_data());
    return py::make_tuple(edgeArrayOf(matched), barrierArray, statisticsOf(stats));
}

// ---- networkx graphs, read from their adjacency dicts -------------------

// Calls visit(key, value) for each item of a mapping: a dict's in place,
// with the key and value borrowed, any other mapping's (a graph view's)
// through items().
template <class Visit>
void forEachItem(py::handle mapping, Visit&& visit) {
    if (PyDict_CheckExact(mapping.ptr())) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(mapping.ptr(), &position, &key, &value)) visit(py::handle(key), py::handle(value));
        return;
    }
    for (py::handle item : mapping.attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        visit(pair[0], pair[1]);
    }
}

// Each node's vertex, found by the label's address first: an adjacency
// mostly holds the very objects that are its nodes, and an address table
// spares hashing them and reading Python ints. A label equal to a node but
// another object is found as a dict finds it.
class NodeIndexes {
public:
    explicit NodeIndexes(const py::list& nodes) : nodes_(nodes) {
        std::size_t size = 2;
        while (size < 2 * nodes.size()) size *= 2;
        slots_.assign(size, Slot{nullptr, 0});
        mask_ = size - 1;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            std::size_t s = home(nodes[k].ptr());
            while (slots_[s].label != nullptr) s = (s + 1) & mask_;
            slots_[s] = Slot{nodes[k].ptr(), static_cast<std::uint32_t>(k)};
        }
    }

    std::uint32_t operator()(py::handle label) {
        for (std::size_t s = home(label.ptr()); slots_[s].label != nullptr; s = (s + 1) & mask_) {
            if (slots_[s].label == label.ptr()) return slots_[s].vertex;
        }
        return byEquality(py::reinterpret_borrow<py::object>(label));
    }

private:
    struct Slot {
        PyObject* label;
        std::uint32_t vertex;
    };

    std::size_t home(PyObject* label) const {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(label) >> 4) * 0x9E3779B97F4A7C15u) & mask_;
    }

    std::uint32_t byEquality(const py::object& label) {
        if (!byValue_) {
            byValue_ = py::dict();
            for (std::size_t k = 0; k < nodes_.size(); ++k) byValue_[nodes_[k]] = py::int_(k);
        }
        PyObject* found = PyDict_GetItemWithError(byValue_.ptr(), label.ptr());
        if (found == nullptr) {
            if (PyErr_Occurred()) throw py::error_already_set();
            throw py::value_error("the adjacency names " + py::repr(label).cast<std::string>() +
                                  ", no node of the graph");
        }
        return static_cast<std::uint32_t>(PyLong_AsUnsignedLong(found));
    }

    const py::list& nodes_;  // holds every label of the table
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    py::object byValue_;  // a dict of label to vertex, made at the first such label
};

// The edges in the order G.edges() gives them: each where the first of its
// ends in node order lists the other (a loop where its node does), once
// per key of a multigraph.
std::vector<kelpor::Edge> networkxEdges(const py::handle& graph, const py::list& nodes) {
    const bool multigraph = graph.attr("is_multigraph")().cast<bool>();
    // The dict of dicts itself: G.adj wraps it in views that are slower to walk.
    const py::object adjacency = graph.attr("_adj");
    NodeIndexes indexOf(nodes);
    // Not reserved: number_of_edges() walks every node in Python.
    std::vector<kelpor::Edge> edges;
    forEachItem(adjacency, [&](py::handle node, py::handle neighbourMap) {
        const std::uint32_t u = indexOf(node);
        // Held: a label's __eq__, which a lookup may call, may change the graph.
        const auto neighbours = py::reinterpret_borrow<py::object>(neighbourMap);
        forEachItem(neighbours, [&](py::handle neighbour, py::handle keys) {
            const std::uint32_t v = indexOf(neighbour);
            if (v < u) return;
            const std::size_t parallel = multigraph ? py::len(keys) : 1;
            for (std::size_t k = 0; k < parallel; ++k) edges.emplace_back(u, v);
        });
    });
    return edges;
}

// (the graph on vertices 0 .. n-1, its nodes in G's order), in one pass
// over G's adjacency and no Python list of edges.
py::tuple graphOfNetworkx(const py::handle& graph) {
    const auto nodes = py::reinterpret_steal<py::list>(PySequence_List(graph.ptr()));
    if (!nodes) throw py::error_already_set();
    std::vector<kelpor::Edge> edges = networkxEdges(graph, nodes);
    return py::make_tuple(kelpor::Graph(nodes.size(), std::move(edges)), nodes);
}

py::handle labelOf(const py::list& nodes, std::int64_t vertex) {
    if (vertex < 0 || static_cast<std::uint64_t>(vertex) >= nodes.size()) {
        throw py::index_error("vertex " + std::to_string(vertex) + " has no node");
    }
    return PyList_GET_ITEM(nodes.ptr(), static_cast<py::ssize_t>(vertex));
}

// A run's (k, 2) matched edges as a set of (u, v) tuples of node labels.
py::set labelledPairs(const py::array_t<std::int64_t>& matched, const py::list& nodes) {
    const auto ends = matched.unchecked<2>();
    py::set pairs;
    for (py::ssize_t k = 0; k < ends.shape(0); ++k) {
        pairs.add(py::make_tuple(labelOf(nodes, ends(k, 0)), labelOf(nodes, ends(k, 1))));
    }
    return pairs;
}

// A run's vertices (the barrier) as a set of node labels.
py::set labelledSet(const py::array_t<std::int64_t>& vertices, const py::list& nodes) {
    const auto values = vertices.unchecked<1>();
    py::set labels;
    for (py::ssize_t k = 0; k < values.shape(0); ++k) labels.add(labelOf(nodes, values(k)));
    return labels;
}

// Every vertex's Gallai-Edmonds class after one run, as an array by
// vertex: 0 even (D), 1 odd (A), 2 unreached (C).
py::array_t<std::int8_t> classes(const kelpor::Graph& graph, const std::string& methodName) {
    const kelpor::MatchingOptions options{methodNamed(methodName), {}};
    py::array_t<std::int8_t> array(static_cast<py::ssize_t>(graph.vertexCount()));
    std::int8_t* out = array.mutable_data();
    {
        py::gil_scoped_release released;
        kelpor::Matching matching(graph, options);
        matching.run();
        for (std::uint32_t v = 0; v < graph.vertexCount(); ++v) out[v] = static_cast<std::int8_t>(matching.status(v));
    }
    return array;
}

}  // namespace

PYBIND11_MODULE(_kelpor, module) {
    module.doc() = "The compiled half of kelpor: graphs and matching runs.";
    module.attr("__version__") = KELPOR_VERSION;

    // ValueError, so that callers who catch bad input the usual way catch these too.
    py::register_exception<kelpor::Error>(module, "Error", PyExc_ValueError);

    py::class_<kelpor::Graph>(module, "Graph",
                              "An undirected graph on vertices 0 .. n-1; loops and parallel edges are kept.")
        .def(py::init(&makeGraph), py::arg("n"), py::arg("edges"),
             "A graph of n vertices and the edges of a (k, 2) integer array or any iterable of pairs,\n"
             "each end below n.")
        .def_property_readonly("n", &kelpor::Graph::vertexCount, "The vertex count.")
        .def_property_readonly("edge_count", &kelpor::Graph::edgeCount, "The edge count.")
        .def("edges", &edgesArray, "The edges as a (k, 2) array, 0-based, in the order given.")
        .def("__repr__", [](const kelpor::Graph& graph) {
            return "<kelpor.Graph n=" + std::to_string(graph.vertexCount()) +
                   " edges=" + std::to_string(graph.edgeCount()) + ">";
        });

    module.def(
        "read_path",
        [](const std::string& path, const std::optional<std::string>& format) {
            const std::optional<kelpor::Format> asked = formatNamed(format);
            py::gil_scoped_release released;
            return kelpor::Graph::read(path, asked);
        },
        py::arg("path"), py::arg("format") = py::none(),
        "Reads the graph file at path; see kelpor.read, which also takes file objects.");

    module.def("graph_of_networkx", &graphOfNetworkx, py::arg("graph"),
               "(kelpor.Graph, nodes) of an undirected networkx graph: vertex k is nodes[k].");
    module.def("labelled_pairs", &labelledPairs, py::arg("matched"), py::arg("nodes"),
               "The (k, 2) vertex pairs as a set of (u, v) tuples of nodes.");
    module.def("labelled_set", &labelledSet, py::arg("vertices"), py::arg("nodes"),
               "The vertices as a set of nodes.");

    module.def("match", &match, py::arg("graph"), py::arg("method") = "auto", py::arg("start") = py::none(),
               py::arg("threads") = 1,
               "One run: (matched edges, barrier, statistics). See kelpor.maximum_matching.");
    module.def("classes", &classes, py::arg("graph"), py::arg("method") = "auto",
               "Each vertex's class after one run: 0 in D, 1 in A, 2 in C. See kelpor.gallai_edmonds.");
}
