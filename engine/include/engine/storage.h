// Storage: the memory every node and the game's shared state are made in.
//
// It arrives zero-filled, but only as a belt: every field of the engine's and the game's
// classes has an initialiser of its own, and nothing may rely on the fill (in C++ the
// fields of a new object hold no value until its constructor gives them one, whatever
// the memory held before). To keep it so, a test can ask for another fill byte on its
// thread; every object must then start, and the game play, exactly as before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// `size` bytes filled with this thread's fill byte (zero unless a test changed it), or
// null when there is no memory. Hand them back with releaseStorage().
void* obtainStorage(std::size_t size) noexcept;
void releaseStorage(void* memory) noexcept;

// The byte that storage obtained on this thread is filled with: 0 for the game, a
// pattern such as 0xA5 in a test that looks for a field without an initialiser.
void setStorageFill(std::uint8_t byte);
std::uint8_t storageFill();

}  // namespace engine
