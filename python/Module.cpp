// kelpor._kelpor: the library's Graph and one matching run, over NumPy
// arrays. The conversions from networkx, sequences and SciPy live in the
// package's Python half.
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

template <class End>
std::string edgeText(py::ssize_t k, End u, End v) {
    return "edge " + std::to_string(k) + " (" + std::to_string(u) + ", " + std::to_string(v) + ")";
}

// The ends as the library takes them. An end its 32-bit vertices cannot
// hold (negative, or above its largest count) is caught here; the library
// checks the rest of the range.
template <class End>
std::vector<kelpor::Edge> edgesOf(const py::array& array) {
    const auto typed = py::array_t<End, py::array::forcecast>::ensure(array);
    const auto ends = typed.template unchecked<2>();
    std::vector<kelpor::Edge> edges;
    edges.reserve(static_cast<std::size_t>(ends.shape(0)));
    for (py::ssize_t k = 0; k < ends.shape(0); ++k) {
        for (End end : {ends(k, 0), ends(k, 1)}) {
            if constexpr (std::is_signed_v<End>) {
                if (end < 0) {
                    throw py::value_error(edgeText(k, ends(k, 0), ends(k, 1)) + ": vertex " +
                                          std::to_string(end) + " is negative");
                }
            }
            if (static_cast<std::uint64_t>(end) > kelpor::Graph::kMaxCount) {
                throw py::value_error(edgeText(k, ends(k, 0), ends(k, 1)) + ": vertex " + std::to_string(end) +
                                      " is too large");
            }
        }
        edges.emplace_back(static_cast<std::uint32_t>(ends(k, 0)), static_cast<std::uint32_t>(ends(k, 1)));
    }
    return edges;
}

// Any array of integers shaped (k, 2); an empty sequence is no edge.
std::vector<kelpor::Edge> edgesOf(const py::array& array) {
    if (array.ndim() == 1 && array.size() == 0) return {};
    if (array.ndim() != 2 || array.shape(1) != 2) {
        throw py::value_error("edges must have shape (k, 2), got shape " +
                              py::str(array.attr("shape")).cast<std::string>());
    }
    const char kind = array.dtype().kind();
    if (kind == 'u') return edgesOf<std::uint64_t>(array);
    if (kind == 'i') return edgesOf<std::int64_t>(array);
    throw py::type_error("edge ends must be integers, got " + py::str(array.dtype()).cast<std::string>());
}

kelpor::Graph makeGraph(std::int64_t vertexCount, const py::object& edges) {
    if (vertexCount < 0) throw py::value_error("n must not be negative, got " + std::to_string(vertexCount));
    const py::array array = py::module_::import("numpy").attr("asarray")(edges);
    return kelpor::Graph(static_cast<std::uint64_t>(vertexCount), edgesOf(array));
}

std::optional<kelpor::Format> formatNamed(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    if (*name == "grf") return kelpor::Format::Grf;
    if (*name == "dimacs") return kelpor::Format::Dimacs;
    if (*name == "mtx") return kelpor::Format::Mtx;
    if (*name == "edges") return kelpor::Format::Edges;
    throw py::value_error("unknown format \"" + *name + "\": grf, dimacs, mtx or edges");
}

kelpor::Method methodNamed(const std::string& name) {
    if (name == "auto") return kelpor::Method::Auto;
    if (name == "mv") return kelpor::Method::Mv;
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

// (matched edges as a (k, 2) array, u < v, sorted; the barrier, ascending;
// the statistics as a dict), with the GIL released while the engine runs.
py::tuple match(const kelpor::Graph& graph, const std::string& methodName) {
    const kelpor::Method method = methodNamed(methodName);
    std::vector<kelpor::Edge> matched;
    std::vector<std::uint32_t> barrier;
    kelpor::MatchingStats stats;
    {
        py::gil_scoped_release released;
        kelpor::Matching matching(graph, {.method = method, .start = {}});
        matching.run();
        matched = matching.matchedEdges();
        barrier = matching.barrier();
        stats = matching.stats();
    }
    py::array_t<std::int64_t> barrierArray(static_cast<py::ssize_t>(barrier.size()));
    std::copy(barrier.begin(), barrier.end(), barrierArray.mutable_data());
    py::dict statistics;
    statistics["phases"] = stats.phases;
    statistics["blooms"] = stats.blooms;
    statistics["augmentations"] = stats.augmentations;
    statistics["start_matched"] = stats.startMatched;
    statistics["searches"] = stats.searches;
    statistics["search_steps"] = stats.searchSteps;
    statistics["passes"] = stats.passes;
    statistics["pass_steps"] = stats.passSteps;
    return py::make_tuple(edgeArrayOf(matched), barrierArray, statistics);
}

}  // namespace

PYBIND11_MODULE(_kelpor, module) {
    module.doc() = "The compiled half of kelpor: graphs and matching runs over NumPy arrays.";

    // ValueError, so that callers who catch bad input the usual way catch these too.
    py::register_exception<kelpor::Error>(module, "Error", PyExc_ValueError);

    py::class_<kelpor::Graph>(module, "Graph",
                              "An undirected graph on vertices 0 .. n-1; loops and parallel edges are kept.")
        .def(py::init(&makeGraph), py::arg("n"), py::arg("edges"),
             "A graph of n vertices and the edges of a (k, 2) integer array (or a sequence of pairs),\n"
             "each end below n.")
        .def_static(
            "read",
            [](const std::string& path, const std::optional<std::string>& format) {
                const std::optional<kelpor::Format> asked = formatNamed(format);
                py::gil_scoped_release released;
                return kelpor::Graph::read(path, asked);
            },
            py::arg("path"), py::arg("format") = py::none(),
            "Reads a graph file: format 'grf', 'dimacs', 'mtx' or 'edges', or from the file's name when None; gzip is inflated.")
        .def_property_readonly("n", &kelpor::Graph::vertexCount, "The vertex count.")
        .def_property_readonly("edge_count", &kelpor::Graph::edgeCount, "The edge count.")
        .def("edges", &edgesArray, "The edges as a (k, 2) array, 0-based, in the order given.")
        .def("__repr__", [](const kelpor::Graph& graph) {
            return "<kelpor.Graph n=" + std::to_string(graph.vertexCount()) +
                   " edges=" + std::to_string(graph.edgeCount()) + ">";
        });

    module.def("match", &match, py::arg("graph"), py::arg("method") = "auto",
               "One run: (matched edges, barrier, statistics). See kelpor.maximum_matching.");
}
