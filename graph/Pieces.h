// A read on several threads. The input is cut into pieces; threads parse
// pieces ahead, each on its own, not knowing what came before it, while the
// reading thread goes through the input in order, as a read on one thread
// does, and takes a piece's result as its own wherever it can prove that
// it would have read the same. Wherever it cannot, it reads the bytes
// itself, so that the result never depends on how the input was cut.
#pragma once

#include <sys/mman.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "graph/Input.h"

namespace kelpor {

// A run of the input's bytes. The pieces follow one another without gap or
// overlap, and the last ends the input.
struct Piece {
    std::string_view text;
    std::uint64_t index = 0;
    std::uint64_t offset = 0;  // of its first byte in the text the reader sees
    bool last = false;
};

// Called now and then while a thread waits, so that a read can be watched
// and stopped however slow its input; it may throw to end the read.
using WhileWaiting = std::function<void()>;

// The pieces in order, cut from bytes at hand or made by a thread that
// reads (and inflates) a stream ahead.
class PieceSource {
public:
    virtual ~PieceSource() = default;
    // For the reading thread: piece `index`, waiting until it is there;
    // false once the input has ended before it.
    virtual bool piece(std::uint64_t index, Piece& piece, const WhileWaiting& waiting) = 0;
    // For a parsing thread: the same, false also when the reader has left
    // the piece behind or the read is stopping. A piece borrowed is given back.
    virtual bool borrow(std::uint64_t index, Piece& piece) = 0;
    virtual void giveBack(std::uint64_t index) = 0;
    // The reader has left every piece before `index`.
    virtual void passed(std::uint64_t index) = 0;
    // Ends the thread that makes pieces, if any.
    virtual void stop() = 0;
    // Why the input ended before its end; valid once piece() has said false.
    virtual std::string failure() const = 0;
    // The input's own bytes read so far, and their total where known (else 0).
    virtual std::uint64_t bytesRead() const = 0;
    virtual std::uint64_t bytesTotal() const = 0;
    // The size of the bytes a reader sees, where known before reading; else 0.
    virtual std::uint64_t sizeHint() const = 0;
};

// Offsets that cut `text` just after the first line feed at or after every
// multiple of `pieceBytes`: pieces of whole lines, where lines allow.
std::vector<std::size_t> lineCuts(std::string_view text, std::size_t pieceBytes);
// `text` cut at `cuts` (ascending offsets into it). Where it is a file
// mapped read-only, the pages the reader has passed are unmapped as it
// goes, so that a large file does not stay in the process's memory.
std::unique_ptr<PieceSource> piecesOfText(std::string_view text, std::vector<std::size_t> cuts,
                                          bool fileMapped = false);
// Pieces of about `pieceBytes`, cut after a line feed where one is in their
// second half, read by a thread of their own into at most `buffers`
// buffers from the input `open` gives, which that thread calls first.
// `stopInput` wakes the thread out of a wait on a pipe. Throws
// std::system_error when the system refuses the thread.
std::unique_ptr<PieceSource> piecesOfStream(std::function<std::unique_ptr<InputBytes>()> open,
                                            std::function<void()> stopInput, std::size_t pieceBytes,
                                            std::size_t buffers);

// An array the reader fills in input order, whose pages the parsing
// threads fault in for writing: each the share of it that its piece's share
// of the text suggests. Fresh pages are zeroed by the system as they are
// first written; the reader alone would zero them one by one.
class PrefaultedArray {
public:
    PrefaultedArray(void* data, std::size_t bytes, std::uint64_t textBytes)
        : data_(static_cast<char*>(data)), bytes_(bytes), textBytes_(textBytes) {}
    void forPiece(const Piece& piece) const;

private:
    char* data_;
    std::size_t bytes_;
    std::uint64_t textBytes_;  // 0 when unknown: nothing is faulted in
};

// An allocator whose large blocks are mappings of their own, given back to
// the system when freed. The parsing threads' results grow to megabytes,
// and from the heap each thread's arena would keep the pages of its last
// one for the rest of the process, even through malloc_trim.
template <class T>
struct MappedAllocator {
    using value_type = T;
    static constexpr std::size_t kLeastMapped = std::size_t{1} << 18;

    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLeastMapped) return static_cast<T*>(::operator new(bytes));
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kLeastMapped) {
            ::operator delete(p);
            return;
        }
        munmap(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const MappedAllocator<U>&) const noexcept {
        return true;
    }
};

// The edge ends a thread parses from one piece.
using PieceEnds = std::vector<std::uint32_t, MappedAllocator<std::uint32_t>>;

// Threads that parse pieces ahead of the reader into results, at most
// `window` of them unread at a time. A result is kept for the next piece
// its slot takes, with its capacity: clear() empties it.
template <class Result>
class PieceWork {
public:
    // Parses the piece from the offset given, into an empty result.
    using Parse = std::function<void(const Piece&, std::size_t from, Result&)>;

    // With `readerWaits` the reader never reads a piece itself but waits for
    // the threads to take it.
    PieceWork(PieceSource& source, unsigned threads, std::size_t window, bool readerWaits = false)
        : source_(source), threads_(threads), readerWaits_(readerWaits), slots_(window) {}
    ~PieceWork() { finish(); }
    PieceWork(const PieceWork&) = delete;
    PieceWork& operator=(const PieceWork&) = delete;

    // Starts the threads: piece `first` from `from` on, every later one
    // whole. A thread the system refuses is done without.
    void start(std::uint64_t first, std::size_t from, Parse parse) {
        {
            std::lock_guard lock(mutex_);
            first_ = first;
            from_ = from;
            next_ = first;
            passed_ = first;
            parse_ = std::move(parse);
        }
        for (unsigned k = 0; k < threads_; ++k) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    // The result for piece `index`, where a thread has parsed it or is
    // parsing it now; null when no thread has taken it, which leaves it to
    // the reader. Rethrows what stopped a thread's parse.
    // A piece the reader has already left (it looked past the input's end)
    // has no result for it.
    const Result* resultFor(std::uint64_t index, const WhileWaiting& waiting) {
        std::unique_lock lock(mutex_);
        if (index < passed_) return nullptr;
        if (readerWaits_ && !workers_.empty()) {
            while (next_ <= index) waitFor(lock, waiting);
        }
        if (next_ <= index) {
            next_ = index + 1;
            return nullptr;
        }
        Slot& slot = slots_[index % slots_.size()];
        while (slot.index == index && !slot.ready) waitFor(lock, waiting);
        if (slot.index != index) return nullptr;
        if (slot.error) std::rethrow_exception(slot.error);
        return &slot.result;
    }

    // The reader has left every piece before `index`: their slots are free,
    // and the window moves on by one piece at least.
    void passed(std::uint64_t index) {
        std::size_t freed = 1;
        {
            std::lock_guard lock(mutex_);
            passed_ = index;
            for (Slot& slot : slots_) {
                if (slot.ready && slot.index < index) {
                    free(slot);
                    ++freed;
                }
            }
        }
        for (; freed != 0; --freed) free_.notify_one();
    }

    // Stops the threads once their pieces are parsed, and waits for them;
    // the source stops too, since a thread may wait there for a piece.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        free_.notify_all();
        source_.stop();
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
    }

private:
    static constexpr auto kWaitingTime = std::chrono::milliseconds(100);
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    struct Slot {
        std::uint64_t index = kNone;
        bool ready = false;
        std::exception_ptr error;
        Result result;
    };

    void waitFor(std::unique_lock<std::mutex>& lock, const WhileWaiting& waiting) {
        if (done_.wait_for(lock, kWaitingTime) == std::cv_status::timeout && waiting) {
            lock.unlock();
            waiting();
            lock.lock();
        }
    }

    static void free(Slot& slot) {
        slot.index = kNone;
        slot.ready = false;
        slot.error = nullptr;
    }

    void work() {
        for (;;) {
            std::unique_lock lock(mutex_);
            free_.wait(lock, [&] { return stopping_ || claimable(); });
            if (stopping_) return;
            const std::uint64_t index = next_++;
            Slot& slot = slots_[index % slots_.size()];
            slot.index = index;
            lock.unlock();
            done_.notify_one();
            const bool parsed = parseInto(slot, index);
            lock.lock();
            if (parsed && index >= passed_) {
                slot.ready = true;
            } else {
                free(slot);
            }
            lock.unlock();
            done_.notify_one();
            free_.notify_one();
        }
    }

    // The next piece may be taken when the reader is not past it and its
    // slot is free.
    bool claimable() {
        if (next_ < passed_) next_ = passed_;
        return next_ < passed_ + slots_.size() && slots_[next_ % slots_.size()].index == kNone;
    }

    bool parseInto(Slot& slot, std::uint64_t index) {
        Piece piece;
        if (!source_.borrow(index, piece)) return false;
        try {
            slot.result.clear();
            parse_(piece, index == first_ ? from_ : 0, slot.result);
        } catch (...) {
            slot.error = std::current_exception();
        }
        source_.giveBack(index);
        return true;
    }

    PieceSource& source_;
    unsigned threads_;
    bool readerWaits_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable free_;  // a slot came free, or the threads must stop
    std::condition_variable done_;  // a piece was parsed
    std::vector<Slot> slots_;
    Parse parse_;
    std::uint64_t first_ = 0;
    std::size_t from_ = 0;
    std::uint64_t next_ = 0;
    std::uint64_t passed_ = 0;
    bool stopping_ = false;
};

}  // namespace kelpor
