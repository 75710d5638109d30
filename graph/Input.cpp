#include "graph/Input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace kelpor {
namespace {

constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};
constexpr int kPipeBytes = 1 << 20;

bool isGzipMagic(const char* bytes, std::size_t count) {
    return count >= 2 && static_cast<unsigned char>(bytes[0]) == kGzipMagic[0] &&
           static_cast<unsigned char>(bytes[1]) == kGzipMagic[1];
}

// The size of a regular file behind `stream`, or 0 for a pipe, a terminal
// and the like.
std::uint64_t regularFileSize(std::FILE* stream) {
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

// A pipe of 64 KiB wakes its reader for every 64 KiB; a larger one, where
// the system grants it, lets the writer run ahead.
void widenPipe(int fd) {
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

// Why a read failed, in the words a file that cannot be opened gets.
std::string readFailure(int error) {
    return std::string("cannot read the file: ") + (error == EISDIR ? "it is a folder" : std::strerror(error));
}

// The start of a gzip stream inflated as far as it goes; errors only end it early.
std::string inflatedStart(std::string_view packed, std::size_t bytes) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
    std::string out(bytes, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// What a pipe holds now, left in it.
std::size_t peekPipe(int fd, char* into, std::size_t bytes) {
    int copy[2];
    if (pipe2(copy, O_CLOEXEC) != 0) return 0;
    const ssize_t teed = tee(fd, copy[1], bytes, 0);
    close(copy[1]);
    std::size_t got = 0;
    while (teed > 0 && got < static_cast<std::size_t>(teed)) {
        const ssize_t read = ::read(copy[0], into + got, bytes - got);
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    close(copy[0]);
    return got;
}

}  // namespace

std::string peekStart(int fd, std::size_t bytes) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return {};
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    if (S_ISREG(status.st_mode)) {
        const off_t offset = lseek(fd, 0, SEEK_CUR);
        const ssize_t read = offset < 0 ? -1 : pread(fd, raw.data(), bytes, offset);
        got = read > 0 ? static_cast<std::size_t>(read) : 0;
    } else if (S_ISFIFO(status.st_mode)) {
        got = peekPipe(fd, raw.data(), bytes);
    }
    raw.resize(got);
    return isGzipMagic(raw.data(), raw.size()) ? inflatedStart(raw, bytes) : raw;
}

std::string shownText(std::string_view word) {
    constexpr std::size_t kShown = 40;
    constexpr const char* kHex = "0123456789abcdef";
    std::string text;
    for (const char c : word.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return word.size() <= kShown ? text : text + "...";
}

// gzip members one after another, as gzip itself writes and reads them
// (cat a.gz b.gz is one stream).
class InputBytes::Inflater {
public:
    explicit Inflater(InputBytes& raw) : raw_(raw), input_(kInputSize) {
        if (inflateInit2(&z_, 15 + 16) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&z_); }

    std::size_t read(char* into, std::size_t capacity, std::string& failure) {
        z_.next_out = reinterpret_cast<Bytef*>(into);
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 30));
        while (z_.next_out == reinterpret_cast<Bytef*>(into) && !ended_) {
            if (z_.avail_in == 0 && !inputEnded_ && !fillInput()) inputEnded_ = true;
            if (betweenMembers_) {
                // No byte after a member: the stream's end.
                if (z_.avail_in == 0) {
                    ended_ = true;
                    break;
                }
                if (!startNextMember(failure)) break;
            }
            inflateStep(failure);
        }
        return static_cast<std::size_t>(z_.next_out - reinterpret_cast<Bytef*>(into));
    }

private:
    static constexpr std::size_t kInputSize = std::size_t{1} << 18;

    bool fillInput() {
        const std::size_t got = raw_.readRaw(reinterpret_cast<char*>(input_.data()), input_.size());
        z_.next_in = input_.data();
        z_.avail_in = static_cast<uInt>(got);
        return got != 0;
    }

    // More bytes after a member's end must be another member, or zero
    // bytes to the end, which gzip passes over as a tape's padding.
    bool startNextMember(std::string& failure) {
        if (*z_.next_in == 0) {
            passPadding(failure);
            return false;
        }
        if (z_.avail_in < 2 && !topUp()) {
            failure = "data after the end of the gzip stream";
            ended_ = true;
            return false;
        }
        if (!isGzipMagic(reinterpret_cast<const char*>(z_.next_in), z_.avail_in)) {
            failure = "data after the end of the gzip stream";
            ended_ = true;
            return false;
        }
        inflateReset(&z_);
        betweenMembers_ = false;
        return true;
    }

    void passPadding(std::string& failure) {
        ended_ = true;
        for (;;) {
            while (z_.avail_in != 0 && *z_.next_in == 0) {
                ++z_.next_in;
                --z_.avail_in;
            }
            if (z_.avail_in != 0) {
                failure = "data after the end of the gzip stream";
                return;
            }
            if (inputEnded_ || !fillInput()) return;
        }
    }

    // A member's magic may straddle two reads.
    bool topUp() {
        const Bytef first = *z_.next_in;
        const std::size_t got = raw_.readRaw(reinterpret_cast<char*>(input_.data() + 1), input_.size() - 1);
        if (got == 0) return false;
        input_[0] = first;
        z_.next_in = input_.data();
        z_.avail_in = static_cast<uInt>(1 + got);
        return true;
    }

    // zlib may hold output back for a buffer that filled up, and give it
    // with no input left: only when it can give nothing more is a member
    // without its end cut short.
    void inflateStep(std::string& failure) {
        const int status = inflate(&z_, Z_NO_FLUSH);
        switch (status) {
            case Z_OK: return;
            case Z_STREAM_END: betweenMembers_ = true; return;
            case Z_MEM_ERROR: throw std::bad_alloc();
            case Z_BUF_ERROR:
                if (failure.empty()) failure = "the gzip stream is cut short";
                ended_ = true;
                return;
            default:
                failure = std::string("the gzip stream is corrupt: ") + (z_.msg != nullptr ? z_.msg : "unreadable data");
                ended_ = true;
                return;
        }
    }

    InputBytes& raw_;
    z_stream z_{};
    std::vector<Bytef> input_;
    bool betweenMembers_ = false;
    bool inputEnded_ = false;
    bool ended_ = false;
};

InputBytes::InputBytes(std::FILE* stream, bool gunzip) : stream_(stream), rawSize_(regularFileSize(stream)) {
    widenPipe(fileno(stream));
    if (!gunzip) {
        sizeHint_ = rawSize_;
        return;
    }
    aheadCount_ = std::fread(ahead_, 1, sizeof ahead_, stream);
    rawBytes_ = aheadCount_;
    if (aheadCount_ < sizeof ahead_) {
        if (std::ferror(stream) != 0) failure_ = readFailure(errno);
        stream_ = nullptr;
    }
    lookForMagic(true);
}

InputBytes::InputBytes(std::string_view text, bool gunzip) : text_(text), rawSize_(text.size()) {
    if (gunzip && isGzipMagic(text.data(), text.size())) {
        inflater_ = std::make_unique<Inflater>(*this);
        return;
    }
    inPlace_ = text;
    text_ = {};
    sizeHint_ = text.size();
}

InputBytes::InputBytes(Descriptor descriptor, bool gunzip) : descriptor_(descriptor) {
    struct stat status {};
    if (fstat(descriptor.fd, &status) == 0 && S_ISREG(status.st_mode)) {
        rawSize_ = static_cast<std::uint64_t>(status.st_size);
    }
    widenPipe(descriptor.fd);
    if (!gunzip) {
        sizeHint_ = rawSize_;
        return;
    }
    // The magic may come in two reads of a pipe.
    while (aheadCount_ < sizeof ahead_) {
        const std::size_t got = readDescriptor(ahead_ + aheadCount_, sizeof ahead_ - aheadCount_);
        if (got == 0) break;
        aheadCount_ += got;
    }
    rawBytes_ = aheadCount_;
    lookForMagic(true);
}

void InputBytes::lookForMagic(bool gunzip) {
    if (gunzip && isGzipMagic(ahead_, aheadCount_)) {
        inflater_ = std::make_unique<Inflater>(*this);
    } else {
        sizeHint_ = rawSize_;
    }
}

InputBytes::~InputBytes() = default;

std::size_t InputBytes::read(char* into, std::size_t capacity) {
    if (!failure_.empty() || capacity == 0) return 0;
    if (inflater_ != nullptr) return inflater_->read(into, capacity, failure_);
    return readRaw(into, capacity);
}

std::size_t InputBytes::readRaw(char* into, std::size_t capacity) {
    std::size_t got = 0;
    if (aheadCount_ != 0) {
        got = std::min(aheadCount_, capacity);
        std::memcpy(into, ahead_, got);
        std::memmove(ahead_, ahead_ + got, aheadCount_ - got);
        aheadCount_ -= got;
        // The magic's bytes were counted when they were read.
        if (got == capacity) return got;
    }
    std::size_t read = 0;
    if (stream_ != nullptr) {
        const std::size_t asked = capacity - got;
        read = std::fread(into + got, 1, asked, stream_);
        // A read error (a folder, a failing disk) is not the end of the input.
        if (std::ferror(stream_) != 0 && failure_.empty()) failure_ = readFailure(errno);
        // A short read is the end: a terminal asked again would wait for more.
        if (read < asked) stream_ = nullptr;
    } else if (descriptor_.fd >= 0) {
        // Whatever came before is enough: a pipe is not asked again until used.
        if (got == 0) read = readDescriptor(into, capacity);
    } else {
        read = std::min(text_.size(), capacity - got);
        if (read != 0) std::memcpy(into + got, text_.data(), read);
        text_.remove_prefix(read);
    }
    rawBytes_.fetch_add(read, std::memory_order_relaxed);
    return got + read;
}

// Waits for bytes or for the wake-up; 0 at the end, on an error (which is
// the failure) and once woken.
std::size_t InputBytes::readDescriptor(char* into, std::size_t capacity) {
    int failed = 0;
    for (;;) {
        pollfd ready[2] = {{descriptor_.fd, POLLIN, 0}, {descriptor_.wakeFd, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) continue;
            failed = errno;
            break;
        }
        if (ready[1].revents != 0) break;
        const ssize_t got = ::read(descriptor_.fd, into, capacity);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0) break;
        if (errno == EINTR || errno == EAGAIN) continue;
        failed = errno;
        break;
    }
    if (failed != 0 && failure_.empty()) failure_ = readFailure(failed);
    descriptor_.fd = -1;
    return 0;
}

MappedFile::MappedFile(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0 || offset > status.st_size) return;
    const auto size = static_cast<std::size_t>(status.st_size);
    // A mapping starts on a page; the bytes before the offset are passed over.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t start = static_cast<std::size_t>(offset) / page * page;
    mapped_ = true;
    if (size == static_cast<std::size_t>(offset)) return;
    length_ = size - start;
    base_ = mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (base_ == MAP_FAILED) {
        base_ = nullptr;
        mapped_ = false;
        return;
    }
    madvise(base_, length_, MADV_SEQUENTIAL);
    text_ = std::string_view(static_cast<const char*>(base_) + (static_cast<std::size_t>(offset) - start),
                             size - static_cast<std::size_t>(offset));
}

MappedFile::~MappedFile() {
    if (base_ != nullptr) munmap(base_, length_);
}

}  // namespace kelpor
