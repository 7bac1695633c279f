// The picture-change count (changes.h).
#include "engine/changes.h"

namespace engine {

namespace {
// Each thread runs an engine of its own (the server replays games on several at once),
// so each keeps its own count: no two threads ever write the same counter.
thread_local std::uint64_t revision = 0;
}  // namespace

void notePictureChange() { ++revision; }

std::uint64_t pictureRevision() { return revision; }

}  // namespace engine
