// The bytes a reader reads: a stream or text in memory, inflated on the way
// when asked to and when they begin with gzip's magic. Both readers take
// their input through here, so that compression is handled once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace kelpor {

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// A word from a file, for a message: its beginning, with every byte outside
// printable ASCII as \xNN, so that a hostile file's bytes reach no terminal
// as they are and a NUL does not cut the message short.
std::string shownText(std::string_view word);

// Up to `bytes` of the input's first bytes at the descriptor's offset,
// inflated where they begin with gzip's magic, left in the input for its
// reader: read at the offset of a regular file, copied from a pipe with
// tee(2), which shows what the writer has written so far. Empty for
// anything else (a terminal) and where nothing is there.
std::string peekStart(int fd, std::size_t bytes);

// A file descriptor read with read(2) in a thread of its own, and one that
// becomes readable when that reading must stop: a pipe's writer may never
// write again, and the thread must still end.
struct Descriptor {
    int fd;
    int wakeFd;
};

class InputBytes {
public:
    // With `gunzip`, input that begins with gzip's magic is inflated;
    // without it every byte is read as it stands.
    InputBytes(std::FILE* stream, bool gunzip);
    InputBytes(std::string_view text, bool gunzip);
    InputBytes(Descriptor descriptor, bool gunzip);
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    // Plain text in memory, which a reader may use where it lies; empty
    // data() otherwise.
    std::string_view inPlace() const { return inPlace_; }
    // Up to `capacity` bytes; 0 at the end of the input or once it failed.
    // Throws std::bad_alloc when the inflater has no memory.
    std::size_t read(char* into, std::size_t capacity);
    // Why the input stopped before its end (a corrupt or cut gzip stream, a
    // failing device); empty when it simply ended.
    const std::string& failure() const { return failure_; }
    // The size of the bytes a reader will see, where known before reading; else 0.
    std::uint64_t sizeHint() const { return sizeHint_; }
    // The input's own bytes taken so far (before inflating), and their
    // total where known (else 0): how far a read has come. Any thread may ask.
    std::uint64_t rawBytesRead() const { return rawBytes_.load(std::memory_order_relaxed); }
    std::uint64_t rawSize() const { return rawSize_; }

private:
    class Inflater;

    std::size_t readRaw(char* into, std::size_t capacity);
    std::size_t readDescriptor(char* into, std::size_t capacity);
    void lookForMagic(bool gunzip);

    std::FILE* stream_ = nullptr;
    Descriptor descriptor_{-1, -1};
    std::string_view text_;  // unread raw text, for text in memory
    std::string_view inPlace_;
    // Raw bytes read ahead from the stream to look for the magic.
    char ahead_[2] = {};
    std::size_t aheadCount_ = 0;
    std::unique_ptr<Inflater> inflater_;
    std::string failure_;
    std::uint64_t sizeHint_ = 0;
    std::uint64_t rawSize_ = 0;
    std::atomic<std::uint64_t> rawBytes_{0};
};

// A regular file's bytes from the descriptor's offset on, mapped into
// memory; empty for anything else (a pipe, a terminal) or when the mapping
// fails. The bytes stay valid while the mapping lives.
class MappedFile {
public:
    explicit MappedFile(int fd);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool mapped() const { return mapped_; }
    std::string_view text() const { return text_; }

private:
    bool mapped_ = false;
    void* base_ = nullptr;
    std::size_t length_ = 0;
    std::string_view text_;
};

}  // namespace kelpor
