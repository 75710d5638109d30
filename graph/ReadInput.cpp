/*
 * Chooses how an input is read and serves it as blocks in input order. The constructors end in
 * readAlone(), which reads on the calling thread through bytes_, or in readPieces(), where pieces_
 * cuts the input so that other threads can parse ahead; just one of the two pointers is then set,
 * and sizeHint() and failure() go by which. Both feeds ask the caller's watch before handing on a
 * block other than the first, and its refusal travels out as ReadStopped.
 */
#include "graph/ReadInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace kelpor {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLeastPiece = std::size_t{1} << 20;
constexpr std::size_t kLargestPiece = std::size_t{8} << 20;
constexpr std::size_t kStreamPiece = std::size_t{2} << 20;
// Pieces a thread parses, on average: enough that one slow piece does not
// hold the others up.
constexpr std::size_t kPiecesPerThread = 8;

bool isGzip(std::string_view text) {
    // Plain char may be signed, and 0x8b would then compare as a negative number, hence the casts.
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
           static_cast<unsigned char>(text[1]) == 0x8b;
}

// A closed descriptor would be taken by the next one opened, the wake-up pipe's.
bool isOpen(int fd) {
    struct stat status {};
    return fd >= 0 && fstat(fd, &status) == 0;
}

bool isSmallFile(int fd, std::size_t below) {
    struct stat status {};
    // A pipe's size says nothing about how much will come, so only a regular file can count as
    // small.
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) < below;
}

std::size_t pieceBytesFor(std::size_t size, unsigned threads, std::size_t asked) {
    if (asked != 0) return asked;
    // With 4 threads, 100 MiB gives 100 / 32, about 3.1 MiB a piece; 10 MiB would give 0.3 and is
    // raised to 1 MiB, 1 GiB would give 32 and is lowered to 8 MiB. The thread count must not be
    // 0.
    return std::clamp(size / (threads * kPiecesPerThread), kLeastPiece, kLargestPiece);
}

}  // namespace

// On one thread: the input's blocks as they are read, or its text at once.
class ReadInput::InputFeed final : public BlockFeed {
public:
    InputFeed(InputBytes& bytes, const ReadInput& owner) : bytes_(bytes), owner_(owner) {}

    bool next(std::string_view& block) override {
        const std::string_view text = bytes_.inPlace();
        if (text.data() != nullptr) {
            // The whole text is one block, even when it is empty; the count makes later calls say
            // false.
            if (blocks_++ != 0) return false;
            block = text;
            return true;
        }
        // One buffer serves all reads, so the next call overwrites the block handed out before.
        if (buffer_ == nullptr) buffer_.reset(new char[kBlockBytes]);
        const std::size_t got = bytes_.read(buffer_.get(), kBlockBytes);
        if (got == 0) return false;
        if (blocks_++ != 0) owner_.between({bytes_.rawBytesRead(), bytes_.rawSize()});
        block = std::string_view(buffer_.get(), got);
        return true;
    }

private:
    InputBytes& bytes_;
    const ReadInput& owner_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t blocks_ = 0;
};

// In pieces: one block a piece, each piece let go once the reader has left it.
class ReadInput::PieceFeed final : public BlockFeed {
public:
    PieceFeed(PieceSource& pieces, const ReadInput& owner) : pieces_(pieces), owner_(owner) {}

    bool next(std::string_view& block) override {
        if (ended_) return false;
        // Comes before the wait for the next piece, so that the old one's memory and result slot
        // can be reused meanwhile. The previous block's text must not be used from here on.
        if (started_) leave(piece_.index + 1);
        const std::uint64_t index = started_ ? piece_.index + 1 : 0;
        if (!pieces_.piece(index, piece_, owner_.whileWaiting())) {
            ended_ = true;
            return false;
        }
        if (started_) owner_.between({pieces_.bytesRead(), pieces_.bytesTotal()});
        started_ = true;
        block = piece_.text;
        return true;
    }

    const Piece& piece() const { return piece_; }
    void onPassed(std::function<void(std::uint64_t)> passed) { passed_ = std::move(passed); }

private:
    void leave(std::uint64_t index) {
        pieces_.passed(index);
        if (passed_) passed_(index);
    }

    PieceSource& pieces_;
    const ReadInput& owner_;
    Piece piece_;
    bool started_ = false;
    bool ended_ = false;
    std::function<void(std::uint64_t)> passed_;
};

ReadInput::ReadInput(std::FILE* stream, const ReadOptions& options, const ReadTuning& tuning)
    : options_(options), tuning_(tuning) {
    const int fd = fileno(stream);
    if (options.threads <= 1 || !isOpen(fd) || isSmallFile(fd, tuning.sequentialBelow)) {
        readAlone(std::make_unique<InputBytes>(stream, options.gunzip));
        return;
    }
    mapping_ = std::make_unique<MappedFile>(fd);
    if (mapping_->mapped()) {
        const std::string_view text = mapping_->text();
        // Compressed bytes cannot be cut at lines, so gzip is inflated in order by one thread
        // instead.
        if (!(options.gunzip && isGzip(text))) {
            readPieces(piecesOfText(text,
                                    tuning.cuts ? *tuning.cuts
                                                : lineCuts(text, pieceBytesFor(text.size(), options.threads,
                                                                               tuning.pieceBytes)),
                                    true));
            return;
        }
        // Reading the mapping does not move the stream's position, so after a refusal the stream
        // can still be read from where it stood.
        if (readStream([text] { return std::make_unique<InputBytes>(text, true); })) return;
    } else if (pipe2(wake_, O_CLOEXEC) == 0) {
        const Descriptor descriptor{fd, wake_[0]};
        const bool gunzip = options.gunzip;
        if (readStream([descriptor, gunzip] { return std::make_unique<InputBytes>(descriptor, gunzip); })) return;
    }
    readAlone(std::make_unique<InputBytes>(stream, options.gunzip));
}

ReadInput::ReadInput(std::string_view text, const ReadOptions& options, const ReadTuning& tuning)
    : options_(options), tuning_(tuning) {
    if (options.threads > 1 && options.gunzip && isGzip(text)) {
        if (readStream([text] { return std::make_unique<InputBytes>(text, true); })) return;
    } else if (options.threads > 1 && (tuning.cuts || text.size() >= tuning.sequentialBelow)) {
        readPieces(piecesOfText(text, tuning.cuts ? *tuning.cuts
                                                  : lineCuts(text, pieceBytesFor(text.size(), options.threads,
                                                                                 tuning.pieceBytes))));
        return;
    }
    readAlone(std::make_unique<InputBytes>(text, options.gunzip));
}

ReadInput::~ReadInput() {
    // The pieces' thread may still read the mapping or wait on the pipe.
    feed_.reset();
    // The pieces hold the numbers of both pipe ends, so they go before the ends are closed; a
    // number closed earlier could come to mean another file opened meanwhile. The mapping is a
    // member and outlives this body.
    pieces_.reset();
    for (const int fd : wake_) {
        if (fd >= 0) close(fd);
    }
}

void ReadInput::readAlone(std::unique_ptr<InputBytes> bytes) {
    bytes_ = std::move(bytes);
    feed_ = std::make_unique<InputFeed>(*bytes_, *this);
}

void ReadInput::readPieces(std::unique_ptr<PieceSource> pieces) {
    pieces_ = std::move(pieces);
    // The reading thread counts as one: 4 threads leave 3 parsers. The constructors come here only
    // with more than one, so at least 1 is left.
    parsers_ = options_.threads - 1;
    feed_ = std::make_unique<PieceFeed>(*pieces_, *this);
    waiting_ = [this] {
        const auto& piece = static_cast<PieceFeed&>(*feed_).piece();
        // Never before the second block, as on one thread.
        if (piece.index != 0) between({pieces_->bytesRead(), pieces_->bytesTotal()});
    };
}

// False when the system refuses the thread, before the input is touched.
bool ReadInput::readStream(std::function<std::unique_ptr<InputBytes>()> open) {
    // Stays -1 for gzip from a mapping or a text, where there is no pipe to wake and stopInput
    // does nothing.
    const int wakeWrite = wake_[1];
    auto stopInput = [wakeWrite] {
        if (wakeWrite < 0) return;
        const char byte = 0;
        while (write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
        }
    };
    const std::size_t pieceBytes = tuning_.pieceBytes != 0 ? tuning_.pieceBytes : kStreamPiece;
    try {
        // At 4 threads this allows 7 buffers, about 14 MiB with the default piece size.
        readPieces(piecesOfStream(std::move(open), std::move(stopInput), pieceBytes, options_.threads + 3));
    } catch (const std::system_error&) {
        // The throw comes before readPieces() is entered, so pieces_ and feed_ are still null and
        // the caller can go on to readAlone().
        return false;
    }
    return true;
}

// The cast is unchecked: this holds only for a read in pieces, where pieces() is not null.
const Piece& ReadInput::currentPiece() const { return static_cast<const PieceFeed&>(*feed_).piece(); }

void ReadInput::onPassed(std::function<void(std::uint64_t)> passed) {
    static_cast<PieceFeed&>(*feed_).onPassed(std::move(passed));
}

std::uint64_t ReadInput::sizeHint() const { return bytes_ != nullptr ? bytes_->sizeHint() : pieces_->sizeHint(); }

std::string ReadInput::failure() const { return bytes_ != nullptr ? bytes_->failure() : pieces_->failure(); }

void ReadInput::between(const ReadProgress& progress) const {
    if (options_.keepGoing && !options_.keepGoing(progress)) throw ReadStopped{};
}

}  // namespace kelpor
