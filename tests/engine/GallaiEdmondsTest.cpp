// The classes from a maximum matching on small graphs whose classes are
// known, and the refusal of a matching that is not maximum.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/GallaiEdmonds.h"

namespace kelpor {
namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct ClassCase {
    const char* name;
    std::uint32_t vertexCount;
    Pairs edges;    // 0-based
    Pairs matched;  // a maximum matching among them
    const char* classes;  // by vertex: D even, A odd, C unreached
};

std::vector<std::uint32_t> onesBased(const Pairs& edges) {
    std::vector<std::uint32_t> ends;
    for (auto [u, v] : edges) {
        ends.push_back(u + 1);
        ends.push_back(v + 1);
    }
    return ends;
}

std::string classesOf(const ClassCase& c) {
    std::vector<std::uint32_t> mates(c.vertexCount, kNoMate);
    for (auto [u, v] : c.matched) {
        mates[u] = v;
        mates[v] = u;
    }
    const std::vector<std::uint32_t> ends = onesBased(c.edges);
    std::string letters;
    for (VertexClass vertexClass : gallaiEdmondsClasses(c.vertexCount, ends.data(), c.edges.size(), mates)) {
        letters += vertexClass == VertexClass::Even ? 'D' : vertexClass == VertexClass::Odd ? 'A' : 'C';
    }
    return letters;
}

const ClassCase kCases[] = {
    {"no vertex", 0, {}, {}, ""},
    {"one edge", 2, {{0, 1}}, {{0, 1}}, "CC"},
    {"path of three", 3, {{0, 1}, {1, 2}}, {{1, 2}}, "DAD"},
    {"star", 4, {{0, 1}, {0, 2}, {0, 3}}, {{0, 1}}, "ADDD"},
    {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {{0, 1}}, "DDD"},
    {"an edge and an isolated vertex", 3, {{0, 1}}, {{1, 0}}, "CCD"},
    {"a loop and parallel edges", 3, {{0, 0}, {0, 1}, {1, 0}, {1, 2}}, {{0, 1}}, "DAD"},
    // An even alternating walk from 0 reaches 1 through the triangle, but no path does.
    {"a blossom on a stem", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 2}}, {{1, 2}, {3, 4}}, "DADDD"},
    {"a pentagon on a stem", 7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 2}}, {{1, 2}, {3, 4}, {5, 6}},
     "DADDDDD"},
    // The pentagon shrinks into its base 2 before the triangle 2-7-8 closes over it.
    {"a blossom in a blossom", 9,
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 2}, {6, 7}, {7, 8}, {8, 3}},
     {{1, 2}, {3, 4}, {5, 6}, {7, 8}},
     "DADDDDDDD"},
    {"two trees touching at an odd vertex", 6, {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {2, 4}, {0, 4}}, {{1, 2}, {4, 5}},
     "DADDAD"},
    {"two pentagons joined", 10,
     {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}, {0, 5}},
     {{0, 5}, {1, 2}, {3, 4}, {6, 7}, {8, 9}},
     "CCCCCCCCCC"},
    {"an alternating path through a pendant edge", 6, {{0, 1}, {2, 3}, {3, 4}, {3, 5}, {1, 2}}, {{0, 1}, {2, 3}},
     "DADADD"},
    {"a perfect part beside an odd vertex", 5, {{0, 1}, {1, 2}, {2, 3}, {2, 4}}, {{0, 1}, {2, 3}}, "CCADD"},
};

TEST(GallaiEdmondsClasses, KnownGraphsGiveTheirClasses) {
    for (const ClassCase& c : kCases) {
        EXPECT_EQ(classesOf(c), c.classes) << c.name;
    }
}

TEST(GallaiEdmondsClasses, AMatchingThatIsNotMaximumIsRefused) {
    const ClassCase path{"path of four, middle matched", 4, {{0, 1}, {1, 2}, {2, 3}}, {{1, 2}}, ""};
    EXPECT_THROW(classesOf(path), std::invalid_argument);
    const ClassCase edge{"an edge left unmatched", 2, {{0, 1}}, {}, ""};
    EXPECT_THROW(classesOf(edge), std::invalid_argument);
}

}  // namespace
}  // namespace kelpor
