// Picture changes: one count, for the engine of the calling thread, of the changes to
// anything the screen shows. A node's drawn properties, the tree, a label's text, a particle step, a
// fade and the screen size all move it; a property set to the value it already has does
// not. A frame loop compares the count with the one of its last drawn frame and draws
// only when it moved (see frame_pacer.h).
#pragma once

#include <cstdint>

namespace engine {

// Something the screen shows has changed.
void notePictureChange();
// The number of changes so far.
std::uint64_t pictureRevision();

// Sets `field` to `value`, counting a change only when the value is new.
template <class T>
void changeDrawn(T& field, const T& value) {
    if (field == value) return;
    field = value;
    notePictureChange();
}

}  // namespace engine
