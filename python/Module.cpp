// kelpor._kelpor: the library's Graph and one matching run. Edges come as
// NumPy arrays or any iterable of pairs; the conversions from networkx and
// SciPy, and the reading of file objects, live in the package's Python half.
#include <algorithm>
#include <cctype>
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

// n as any integer (anything with __index__) of any size; the library
// refuses what is above its largest count.
std::uint64_t vertexCountOf(const py::handle& n) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(n.ptr()));
    if (!index) {
        PyErr_Clear();
        throw py::type_error("n must be an integer, got " + typeName(n));
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow < 0 || (overflow == 0 && value < 0)) {
        throw py::value_error("n must not be negative, got " + py::str(index).cast<std::string>());
    }
    if (overflow > 0) {
        throw py::value_error("the vertex count " + py::str(index).cast<std::string>() + " is above " +
                              std::to_string(kelpor::Graph::kMaxCount));
    }
    return static_cast<std::uint64_t>(value);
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

// (matched edges as a (k, 2) array, u < v, sorted; the barrier, ascending;
// the statistics as a dict), with the GIL released while the engine runs.
py::tuple match(const kelpor::Graph& graph, const std::string& methodName, const py::handle& start) {
    kelpor::MatchingOptions options{methodNamed(methodName), {}};
    if (!start.is_none()) options.start = edgesOf(start, "start edge");
    std::vector<kelpor::Edge> matched;
    std::vector<std::uint32_t> barrier;
    kelpor::MatchingStats stats;
    {
        py::gil_scoped_release released;
        kelpor::Matching matching(graph, std::move(options));
        matching.run();
        matched = matching.matchedEdges();
        barrier = matching.barrier();
        stats = matching.stats();
    }
    py::array_t<std::int64_t> barrierArray(static_cast<py::ssize_t>(barrier.size()));
    std::copy(barrier.begin(), barrier.end(), barrierArray.mutable_data());
    return py::make_tuple(edgeArrayOf(matched), barrierArray, statisticsOf(stats));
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

    module.def("match", &match, py::arg("graph"), py::arg("method") = "auto", py::arg("start") = py::none(),
               "One run: (matched edges, barrier, statistics). See kelpor.maximum_matching.");
    module.def("classes", &classes, py::arg("graph"), py::arg("method") = "auto",
               "Each vertex's class after one run: 0 in D, 1 in A, 2 in C. See kelpor.gallai_edmonds.");
}
