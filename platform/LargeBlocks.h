// How the desktop game's allocator treats large blocks (decoded pictures, textures).
#pragma once

namespace platform {

// Makes every large block a mapping of its own, handed back to the system when freed.
// Call once, early. Without it glibc raises its mapping threshold after the first
// large block is freed, and later pictures and textures of that size then come from
// its heap, where the space they leave stays in the game's resident memory.
void mapLargeBlocksAlone();

}  // namespace platform
