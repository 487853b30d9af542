// The few platform services the splitters need beyond the C library.
#pragma once

#include <cstdint>

// Wall-clock time in whole seconds since the epoch.
int64_t wall_clock_seconds();
