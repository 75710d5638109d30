/*
 * Cuts an input into numbered pieces, at line ends where it can, and hands them to one reader and
 * to helpers that borrow them. Text in memory is served straight from its cuts; a stream is read
 * by a producer thread that fills a fixed set of buffers, publishes them in order and waits for
 * one to come free. Each buffer goes from idle to published and back once passed() has moved
 * beyond its index and no borrower holds it. One mutex guards that exchange, with one condition
 * for new pieces and one for freed buffers. The rest picks the cuts for text and faults in an
 * output array's pages ahead of the writes.
 */
#include "graph/Pieces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace kelpor {
namespace {

// The longest piece() sleeps before it calls the caller's `waiting`; a published piece wakes it
// sooner.
constexpr auto kWaitingTime = std::chrono::milliseconds(100);

// Pieces of text at hand: nothing to wait for and nothing to give back.
class TextPieces final : public PieceSource {
public:
    TextPieces(std::string_view text, std::vector<std::size_t> cuts, bool dropPassed)
        : text_(text), cuts_(std::move(cuts)), dropPassed_(dropPassed) {
        // With the text's end as the final cut, piece k runs from cut k-1 to cut k. Empty text
        // thus still yields one piece, empty and marked last. The given cuts must rise and stay
        // within the text.
        cuts_.push_back(text.size());
    }

    bool piece(std::uint64_t index, Piece& piece, const WhileWaiting&) override {
        if (!pieceAt(index, piece)) return false;
        reached_.store(index < cuts_.size() ? cuts_[index] : text_.size(), std::memory_order_relaxed);
        return true;
    }
    bool borrow(std::uint64_t index, Piece& piece) override { return pieceAt(index, piece); }
    void giveBack(std::uint64_t) override {}
    // Every piece before `index` is done with, so the text up to where piece `index` begins can
    // go. An index equal to the number of pieces gives back the whole text.
    void passed(std::uint64_t index) override {
        if (!dropPassed_ || index == 0 || index > cuts_.size()) return;
        dropPagesBefore(cuts_[index - 1]);
    }
    void stop() override {}
    std::string failure() const override { return {}; }
    std::uint64_t bytesRead() const override { return reached_.load(std::memory_order_relaxed); }
    std::uint64_t bytesTotal() const override { return text_.size(); }
    std::uint64_t sizeHint() const override { return text_.size(); }

private:
    bool pieceAt(std::uint64_t index, Piece& piece) const {
        if (index >= cuts_.size()) return false;
        const std::size_t begin = index == 0 ? 0 : cuts_[index - 1];
        piece.text = text_.substr(begin, cuts_[index] - begin);
        piece.index = index;
        piece.offset = begin;
        piece.last = index + 1 == cuts_.size();
        return true;
    }

    // A file's pages stay in the system's cache; only this process's hold
    // on them goes, and a later read of them maps them in again.
    void dropPagesBefore(std::size_t end) {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
        const auto first = (base + dropped_ + page - 1) & ~(page - 1);
        const auto last = (base + end) & ~(page - 1);
        if (last <= first) return;
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        dropped_ = last - base;
    }

    std::string_view text_;
    std::vector<std::size_t> cuts_;  // where each piece ends, the last at the text's end
    std::atomic<std::uint64_t> reached_{0};
    const bool dropPassed_;
    std::size_t dropped_ = 0;  // the text before this is given back
};

// Pieces a thread of their own reads from a stream, inflating it where it
// is gzip, so that the reader and the parsing threads never wait on the
// input or on zlib but when they have caught up with it.
class StreamPieces final : public PieceSource {
public:
    // The two-byte minimum keeps cutAt() moving: for a single byte, half the size is 0, so a cut
    // of 0 would pass and the producer would publish empty pieces without end.
    StreamPieces(std::function<std::unique_ptr<InputBytes>()> open, std::function<void()> stopInput,
                 std::size_t pieceBytes, std::size_t buffers)
        : open_(std::move(open)), stopInput_(std::move(stopInput)), pieceBytes_(std::max<std::size_t>(pieceBytes, 2)) {
        for (std::size_t k = 0; k < std::max<std::size_t>(buffers, 2); ++k) idle_.push_back(std::make_unique<Buffer>());
        // Started last, since the thread uses the idle buffers and the callbacks at once.
        producer_ = std::thread([this] { produce(); });
    }
    ~StreamPieces() override { stop(); }

    // The text stays valid until passed() goes beyond `index`; unlike borrow(), this takes no
    // count on the buffer. Pieces are looked for before the error and the end, so whatever was
    // made before a failure is still delivered.
    bool piece(std::uint64_t index, Piece& piece, const WhileWaiting& waiting) override {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (Buffer* buffer = find(index)) {
                describe(*buffer, piece);
                return true;
            }
            if (error_) std::rethrow_exception(error_);
            if (ended_) return false;
            if (madeOne_.wait_for(lock, kWaitingTime) == std::cv_status::timeout && waiting) {
                // The lock is let go during the callback, or the producer could not publish
                // meanwhile; the loop then looks again.
                lock.unlock();
                waiting();
                lock.lock();
            }
        }
    }

    bool borrow(std::uint64_t index, Piece& piece) override {
        std::unique_lock lock(mutex_);
        // A helper that comes too late, for a piece already passed, is turned away rather than
        // left waiting for a buffer that will not return.
        madeOne_.wait(lock, [&] { return stopping_ || ended_ || index < passed_ || find(index) != nullptr; });
        Buffer* buffer = index < passed_ || stopping_ ? nullptr : find(index);
        if (buffer == nullptr) return false;
        ++buffer->borrowed;
        describe(*buffer, piece);
        return true;
    }

    // Must match a borrow() that returned true. A borrowed buffer is never recycled, so find()
    // cannot miss it here. The last borrower of a passed piece is the one who frees it.
    void giveBack(std::uint64_t index) override {
        {
            std::lock_guard lock(mutex_);
            Buffer* buffer = find(index);
            --buffer->borrowed;
            if (buffer->index < passed_ && buffer->borrowed == 0) recycle(buffer);
        }
        freed_.notify_all();
    }

    void passed(std::uint64_t index) override {
        {
            std::lock_guard lock(mutex_);
            passed_ = std::max(passed_, index);
            // recycle() erases the entry at k and the next one moves into its place, so k advances
            // only past buffers that stay.
            for (std::size_t k = 0; k < pieces_.size();) {
                Buffer* buffer = pieces_[k].get();
                if (buffer->index < passed_ && buffer->borrowed == 0) {
                    recycle(buffer);
                } else {
                    ++k;
                }
            }
        }
        freed_.notify_all();
        // Wakes borrowers whose index has just fallen behind passed_.
        madeOne_.notify_all();
    }

    // The flag goes up first, so that a producer woken from its read or its wait sees it.
    // stopInput_ ends a read that blocks outside the lock, which no condition could wake. The join
    // is done without the lock, as the thread may still need it to finish. A later call, such as
    // the destructor's, returns at once.
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        stopInput_();
        freed_.notify_all();
        madeOne_.notify_all();
        producer_.join();
    }

    std::string failure() const override {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    std::uint64_t bytesRead() const override {
        std::lock_guard lock(mutex_);
        // Null until the thread has opened the input; until then progress, total and hint all read
        // 0.
        return input_ != nullptr ? input_->rawBytesRead() : 0;
    }
    std::uint64_t bytesTotal() const override {
        std::lock_guard lock(mutex_);
        return input_ != nullptr ? input_->rawSize() : 0;
    }
    std::uint64_t sizeHint() const override {
        std::lock_guard lock(mutex_);
        return input_ != nullptr ? input_->sizeHint() : 0;
    }

private:
    // The producer fills a buffer while it is in neither list, so the bytes need no lock; once
    // published they are only read. The `borrowed` count changes under the mutex.
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::uint64_t index = 0;
        std::uint64_t offset = 0;
        bool last = false;
        int borrowed = 0;
    };

    // The caller holds the mutex.
    Buffer* find(std::uint64_t index) {
        for (const auto& buffer : pieces_) {
            if (buffer->index == index) return buffer.get();
        }
        return nullptr;
    }

    static void describe(const Buffer& buffer, Piece& piece) {
        piece.text = std::string_view(buffer.bytes.get(), buffer.size);
        piece.index = buffer.index;
        piece.offset = buffer.offset;
        piece.last = buffer.last;
    }

    // Buffers leave `pieces_` in any order: a borrowed one may stay behind.
    void recycle(Buffer* buffer) {
        for (auto at = pieces_.begin(); at != pieces_.end(); ++at) {
            if (at->get() == buffer) {
                idle_.push_back(std::move(*at));
                pieces_.erase(at);
                return;
            }
        }
    }

    // The input is opened here, so that a thread the system refuses leaves
    // it unread for a read on one thread.
    void produce() {
        // An exception leaving a thread's function would end the process, so it is kept for
        // piece() to rethrow. Setting ended_ also releases borrowers.
        try {
            produceAll();
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                error_ = std::current_exception();
                ended_ = true;
            }
            madeOne_.notify_all();
        }
    }

    void produceAll() {
        std::unique_ptr<InputBytes> input = open_();
        {
            std::lock_guard lock(mutex_);
            input_ = std::move(input);
        }
        std::vector<char> carried;  // the start of a line the last piece cut off
        std::uint64_t offset = 0;
        for (std::uint64_t index = 0;; ++index) {
            // This wait bounds the memory: with every buffer published or borrowed, reading pauses
            // until passed() or giveBack() frees one.
            std::unique_ptr<Buffer> buffer = takeIdle();
            if (buffer == nullptr) return;
            // Allocated on first use. takeIdle() takes the buffer freed most recently, so a short
            // input may never allocate the others.
            if (buffer->bytes == nullptr) buffer->bytes.reset(new char[pieceBytes_]);
            if (!carried.empty()) std::memcpy(buffer->bytes.get(), carried.data(), carried.size());
            const std::size_t filled = fill(*buffer, carried.size());
            buffer->index = index;
            buffer->offset = offset;
            // Only a short fill shows the end. Input that ends exactly with a full buffer is
            // followed by one more piece holding what was carried, perhaps nothing, and marked
            // last.
            buffer->last = filled < pieceBytes_;
            buffer->size = buffer->last ? filled : cutAt(buffer->bytes.get(), filled);
            // Copied before publish(), after which the buffer belongs to the readers and may be
            // recycled.
            carried.assign(buffer->bytes.get() + buffer->size, buffer->bytes.get() + filled);
            offset += buffer->size;
            if (!publish(std::move(buffer)) || filled < pieceBytes_) return;
        }
    }

    std::unique_ptr<Buffer> takeIdle() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return stopping_ || !idle_.empty(); });
        if (stopping_) return nullptr;
        std::unique_ptr<Buffer> buffer = std::move(idle_.back());
        idle_.pop_back();
        return buffer;
    }

    // Reads until the buffer is full or the input has ended.
    std::size_t fill(Buffer& buffer, std::size_t from) {
        std::size_t filled = from;
        while (filled < pieceBytes_) {
            const std::size_t got = input_->read(buffer.bytes.get() + filled, pieceBytes_ - filled);
            if (got == 0) break;
            filled += got;
        }
        return filled;
    }

    // Just after the last line feed, where it leaves less than half the
    // buffer to carry on; else at the end, inside a long line.
    std::size_t cutAt(const char* bytes, std::size_t size) const {
        const void* lf = memrchr(bytes, '\n', size);
        const std::size_t cut = lf == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
        return cut >= size / 2 ? cut : size;
    }

    bool publish(std::unique_ptr<Buffer> buffer) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
            const bool last = buffer->last;
            pieces_.push_back(std::move(buffer));
            if (last) {
                ended_ = true;
                // Copied under the lock, because the input's own failure string is written by this
                // thread without one.
                failure_ = input_->failure();
            }
        }
        madeOne_.notify_all();
        return true;
    }

    std::function<std::unique_ptr<InputBytes>()> open_;
    std::unique_ptr<InputBytes> input_;  // set by the thread, under the lock
    std::function<void()> stopInput_;
    const std::size_t pieceBytes_;
    mutable std::mutex mutex_;
    std::condition_variable madeOne_;  // a piece was made, or the input ended
    std::condition_variable freed_;  // a buffer came free, or the read is stopping
    std::deque<std::unique_ptr<Buffer>> pieces_;
    std::vector<std::unique_ptr<Buffer>> idle_;
    // Pieces below this index are done with; it never goes down.
    std::uint64_t passed_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    std::string failure_;
    std::exception_ptr error_;  // what ended the thread early: memory, for zlib
    std::thread producer_;
};

}  // namespace

// Assumes the array fills in step with the text. With 1000 bytes of text and an aligned array of
// 80000, a piece at 250 of length 250 maps to 20000 to 40000, and the whole 4096-byte pages
// inside, 20480 to 36864, are populated. Contents do not change, and pages that straddle two
// pieces are left to the writes.
void PrefaultedArray::forPiece(const Piece& piece) const {
    if (textBytes_ == 0 || bytes_ == 0) return;
    // Worked out in floating point, as the product of two large sizes could overflow an integer.
    // Positions past the text's end are clamped, which keeps the range inside the array.
    const auto share = [&](std::uint64_t at) {
        return static_cast<std::size_t>(static_cast<double>(std::min(at, textBytes_)) / static_cast<double>(textBytes_) *
                                        static_cast<double>(bytes_));
    };
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data_ + share(piece.offset)) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data_ + share(piece.offset + piece.text.size())) & ~(page - 1);
    // Where the system cannot, the reader's writes fault the pages in as before.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Never splits a line, so a long one makes a long piece. For "aa\nbb\ncc\n" and 2 bytes the search
// starts at 2 and cuts at 3, then starts at 4 and cuts at 6; the next cut would be 9, the text's
// end, which is left out because TextPieces adds it.
std::vector<std::size_t> lineCuts(std::string_view text, std::size_t pieceBytes) {
    std::vector<std::size_t> cuts;
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    for (std::size_t at = pieceBytes; at < text.size();) {
        const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
        if (lf == nullptr) break;
        const auto cut = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
        if (cut >= text.size()) break;
        cuts.push_back(cut);
        at = std::max(cut, at + pieceBytes);
    }
    return cuts;
}

// The source keeps only a view, so the text must outlive it.
std::unique_ptr<PieceSource> piecesOfText(std::string_view text, std::vector<std::size_t> cuts, bool fileMapped) {
    return std::make_unique<TextPieces>(text, std::move(cuts), fileMapped);
}

// `open` runs on the producer thread, and what it throws comes out of piece(). `stopInput` must
// make a blocked read return, or stop() would wait in its join.
std::unique_ptr<PieceSource> piecesOfStream(std::function<std::unique_ptr<InputBytes>()> open,
                                            std::function<void()> stopInput, std::size_t pieceBytes,
                                            std::size_t buffers) {
    return std::make_unique<StreamPieces>(std::move(open), std::move(stopInput), pieceBytes, buffers);
}

}  // namespace kelpor
