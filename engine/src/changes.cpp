// The picture-change count (changes.h).
#include "engine/changes.h"

namespace engine {

namespace {
std::uint64_t revision = 0;
}  // namespace

void notePictureChange() { ++revision; }

std::uint64_t pictureRevision() { return revision; }

}  // namespace engine
