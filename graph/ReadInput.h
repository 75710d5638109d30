// Where a reader's bytes come from: block by block on the calling thread,
// or in pieces that threads parse ahead of it (see Pieces.h); and the
// caller's watch, which may stop a read between two blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/Formats.h"
#include "graph/Input.h"
#include "graph/Pieces.h"
#include "graph/Reader.h"

namespace kelpor {

// Thrown from deep in a read when the watch says stop; caught where the
// read began.
struct ReadStopped {};

class BlockFeed {
public:
    virtual ~BlockFeed() = default;
    // The next block of the input; false at its end, and every time after.
    virtual bool next(std::string_view& block) = 0;
};

// Where a read is cut; tests cut reads where they want them.
struct ReadTuning {
    std::optional<std::vector<std::size_t>> cuts;  // text at hand: cut exactly there
    std::size_t pieceBytes = 0;                     // 0: by the input's size and the threads
    std::size_t sequentialBelow = std::size_t{2} << 20;  // smaller inputs are read on one thread
    // The reader waits for the threads' parse of every piece rather than
    // read one itself that no thread has taken yet.
    bool threadsParseEveryPiece = false;
};

// The bytes of one read, and the threads that parse them ahead.
class ReadInput {
public:
    ReadInput(std::FILE* stream, const ReadOptions& options, const ReadTuning& tuning);
    ReadInput(std::string_view text, const ReadOptions& options, const ReadTuning& tuning);
    ~ReadInput();
    ReadInput(const ReadInput&) = delete;
    ReadInput& operator=(const ReadInput&) = delete;

    // The input block by block, in order; for pieces, one block a piece.
    BlockFeed& feed() { return *feed_; }

    // Pieces for threads that parse ahead, and how many such threads; null
    // and 0 for a read on one thread.
    PieceSource* pieces() const { return pieces_.get(); }
    unsigned parsers() const { return parsers_; }
    const ReadTuning& tuning() const { return tuning_; }
    // The piece the feed's last block came from.
    const Piece& currentPiece() const;
    // Told when the reader leaves every piece before the one it names.
    void onPassed(std::function<void(std::uint64_t)> passed);
    // While the reader waits for a piece or a result.
    const WhileWaiting& whileWaiting() const { return waiting_; }

    // The size of the bytes the reader sees, where known before reading; else 0.
    std::uint64_t sizeHint() const;
    // Why the input ended before its end; empty when it simply ended.
    std::string failure() const;

private:
    class InputFeed;
    class PieceFeed;

    void readAlone(std::unique_ptr<InputBytes> bytes);
    void readPieces(std::unique_ptr<PieceSource> pieces);
    bool readStream(std::function<std::unique_ptr<InputBytes>()> open);
    void between(const ReadProgress& progress) const;

    const ReadOptions& options_;
    const ReadTuning& tuning_;
    unsigned parsers_ = 0;
    std::unique_ptr<MappedFile> mapping_;
    int wake_[2] = {-1, -1};
    std::unique_ptr<InputBytes> bytes_;       // a read on one thread
    std::unique_ptr<PieceSource> pieces_;     // a read in pieces
    std::unique_ptr<BlockFeed> feed_;
    WhileWaiting waiting_;
};

// The readers, cut as `tuning` says.
ReadResult readGraphFromStream(std::FILE* stream, const ReadOptions& options, const ReadTuning& tuning);
ReadResult readGraphFromText(std::string_view text, const ReadOptions& options, const ReadTuning& tuning);
ReadResult readGraphInFromStream(InputFormat format, std::FILE* stream, const ReadOptions& options,
                                 const ReadTuning& tuning);
ReadResult readGraphInFromText(InputFormat format, std::string_view text, const ReadOptions& options,
                               const ReadTuning& tuning);

}  // namespace kelpor
