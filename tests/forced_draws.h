// A generator for pattern tests: returns the given draws in order, starting
// again at the first when they run out, and counts the draws taken.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct forced_draws {
  std::vector<uint32_t> values;
  uint64_t taken = 0;

  explicit forced_draws(std::vector<uint32_t> draws) : values(std::move(draws)) {}
  uint32_t next() { return values[taken++ % values.size()]; }
};
