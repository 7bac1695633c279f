// The one way every layer type is made: storage obtained without throwing (storage.h),
// construction, then `setUp()`. On success the caller gets sole ownership and hands it
// to the scene graph with `add`; on failure the object is destroyed and null returned.
//
// Construction is the class's own: each field starts at its initialiser, and nothing is
// zeroed before (so a layer with a large table pays only for what it initialises).
#pragma once

#include <memory>
#include <new>

namespace engine {

template <class T>
std::unique_ptr<T> create() {
    std::unique_ptr<T> object(new (std::nothrow) T);
    if (!object) return nullptr;
    if (!object->setUp()) return nullptr;
    return object;
}

}  // namespace engine
