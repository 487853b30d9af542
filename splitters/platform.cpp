/*
 * Reads the clock through the C library.
 */
#include "platform.h"

#include <ctime>

// On failure, std::time's -1 is passed on.
int64_t wall_clock_seconds() { return static_cast<int64_t>(std::time(nullptr)); }
