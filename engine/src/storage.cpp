// Filled storage for nodes and the game's shared state.
#include "engine/storage.h"

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {
// Per thread, like the engine runtime: each thread that runs a game has its own.
thread_local std::uint8_t fillByte = 0;
}  // namespace

void* obtainStorage(std::size_t size) noexcept {
    if (fillByte == 0) return std::calloc(1, size);
    void* memory = std::malloc(size);
    if (memory) std::memset(memory, fillByte, size);
    return memory;
}

void releaseStorage(void* memory) noexcept { std::free(memory); }

void setStorageFill(std::uint8_t byte) { fillByte = byte; }

std::uint8_t storageFill() { return fillByte; }

}  // namespace engine
