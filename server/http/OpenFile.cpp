/*
 * Closes the held descriptor on destruction; a negative one is skipped.
 */
#include <unistd.h>

#include "server/http/HttpMessage.h"

namespace ranking {

OpenFile::~OpenFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace ranking
