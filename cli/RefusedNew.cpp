// The standard allocator as the commands use it, keeping the size of a
// refused request for the out-of-memory report. Built into the programs
// only; the libraries and their tests keep the standard one.
#include <cstdlib>
#include <new>

#include "cli/CommandLine.h"

void* operator new(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    for (;;) {
        if (void* block = std::malloc(bytes)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            kelpor::noteRefusedRequest(bytes);
            throw std::bad_alloc();
        }
        handler();
    }
}

void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
