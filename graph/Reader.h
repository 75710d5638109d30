// The graph file reader.
//
// Format: the first character is "p", then the vertex and edge counts read
// like scanf("%d%d\n"). After that only three characters mean anything:
// "a" starts an edge line of two 1-based vertex numbers ("%d%d\n"), "c" a
// comment to the line feed, "s" one ignored number ("%d\n"). Every other
// character is skipped. A number that cannot be read keeps its earlier value.
//
// The reader never ends the process: it returns what went wrong, and the
// front end decides how to report it. The desktop program prints the
// format's own message; the command-line tools print a report that adds the
// line, quotes numbers as written and counts what the message leaves out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graph/Records.h"
#include "graph/Storage.h"

namespace kelpor {

enum class ReadStatus {
    Ok,
    // Quiet failures: the desktop program shows nothing for these.
    CannotOpen,
    NoHeader,
    CountsTooLarge,
    // The caller's watch stopped the read before its end.
    Stopped,
    // A line of another format that cannot be read.
    SyntaxError,
    // Malformed edge lists: the message text is part of the format.
    NoVertexCount,
    EdgeWithZeroEnd,
    VertexOutOfRange,
    WrongEdgeCount,
};

struct ReadLimits {
    std::uint32_t maxVertices;
    std::uint32_t maxEdges;
};

inline constexpr ReadLimits kDesktopLimits{60000, 60000};
inline constexpr ReadLimits kBatchLimits{0x7FFFFFFF, 0x7FFFFFFF};

// A graph as a reader found it, before any record is built: ends 2k and
// 2k+1 are edge k's 1-based vertices, loops and parallel edges as given.
struct EdgeEnds {
    std::uint32_t vertexCount = 0;
    std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> ends;

    std::uint64_t edgeCount() const { return ends.size() / 2; }
};

// What a read hands back: the graph's records, or only its edge list, for
// callers with a storage of their own.
enum class ReadInto { Records, EdgeList };

// How far a read has come: the input's own bytes (gzip's before inflating),
// and their total where it is known, else 0.
struct ReadProgress {
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesTotal = 0;
};

struct ReadOptions {
    ReadLimits limits = kDesktopLimits;
    ReadInto into = ReadInto::Records;
    bool gunzip = false;    // inflate input that begins with gzip's magic
    // grf: an unreadable number is an error instead of keeping the previous
    // value; Matrix Market: a line its rules do not allow is an error instead
    // of a warning.
    bool strict = false;
    bool oneBased = false;  // plain edge lists: vertices are numbered from 1, not 0
    // grf: a NUL byte outside a comment is an error, as in the other formats,
    // instead of a byte that means nothing: no text file holds one.
    bool textOnly = false;
    // Threads that read at once: one reads on the calling thread alone. Any
    // number reads exactly the same edges, messages and warnings. With more
    // than one, a stream that is no regular file is read through its file
    // descriptor, so it must hold no input its FILE has buffered.
    unsigned threads = 1;
    // Called on the calling thread between blocks of the input, never before
    // the second; false stops the read with ReadStatus::Stopped.
    std::function<bool(const ReadProgress&)> keepGoing;
};

struct ReadResult {
    GraphData* graph = nullptr;  // owned by the caller; none unless status is Ok and read into records
    ReadStatus status = ReadStatus::Ok;
    // For a malformed edge list, the exact text the format prescribes;
    // otherwise a plain description of what is wrong.
    std::string message;

    EdgeEnds edges;              // the edge list, when read into one

    // The failure as the command-line tools report it: with its line, the
    // numbers as written and a hint where one helps; empty where `message`
    // says it all.
    std::string report;
    // grf: the edge lines where a number could not be read and kept the
    // previous edge line's value, and the line of the first.
    std::uint64_t keptLines = 0;
    std::uint64_t firstKeptLine = 0;
    // Matrix Market: the lines its rules do not allow that were read all the
    // same (a value no double or 64-bit integer holds, an entry outside the
    // symmetry's triangle, a field the symmetry does not take), and the first
    // one's line and what is wrong with it.
    std::uint64_t warnedLines = 0;
    std::uint64_t firstWarnedLine = 0;
    std::string firstWarning;

    bool ok() const { return status == ReadStatus::Ok; }
    bool malformed() const { return status >= ReadStatus::NoVertexCount; }
};

ReadResult readGraph(const std::string& path, const ReadOptions& options);
ReadResult readGraphFromStream(std::FILE* stream, const ReadOptions& options);
ReadResult readGraphFromText(std::string_view text, const ReadOptions& options);
ReadResult readGraph(const std::string& path, ReadLimits limits = kDesktopLimits, ReadInto into = ReadInto::Records);
// Opens an input file (a graph, or a solution to check). When it cannot,
// returns null and sets `refusal` to CannotOpen with the reason; a folder
// is no file to read.
std::FILE* openInputFile(const std::string& path, ReadResult& refusal);

// A file the readers opened, closed when it goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;
ReadResult readGraphFromStream(std::FILE* stream, ReadLimits limits, ReadInto into = ReadInto::Records);
ReadResult readGraphFromText(std::string_view text, ReadLimits limits = kDesktopLimits,
                             ReadInto into = ReadInto::Records);

}  // namespace kelpor
