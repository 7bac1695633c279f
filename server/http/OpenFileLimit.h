// Every open connection is a file descriptor: the soft limit (often 1,024) would cap the
// server far below the connections it is meant to hold.
#pragma once

namespace ranking {

// Raises this process's soft limit on open files to its hard limit; the limit now in force.
long raiseOpenFileLimit();

}  // namespace ranking
