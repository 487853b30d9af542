// The landing path for any 64-bit processor, in plain C++: no branch in the
// sample loop, one float-to-integer conversion per coordinate, and the hits
// written to their list whether or not the sample hit (a miss is overwritten
// by the next sample).
#include "landing.h"

#include "rng_block.h"

namespace {

// How many samples ahead stage 2 asks for the entries' lines.
constexpr int entry_prefetch_distance = 32;

// Stage 1: every sample's start point and the two entries it goes through,
// then as many entries to ask for beyond the last sample as stage 2 looks
// ahead.
struct batch_starts {
  double x[game_batch], y[game_batch];
  const affine_map* first[game_batch + entry_prefetch_distance];
  const affine_map* second[game_batch + entry_prefetch_distance];
};

// Sample j from its four draws.
inline void start_sample(const uint32_t* d, const map_table& table, int j, batch_starts& starts) {
  // Draws have 31 bits, so the signed conversion is exact and cheaper.
  starts.x[j] = static_cast<double>(static_cast<int32_t>(d[0])) * 0x1p-31;
  starts.y[j] = static_cast<double>(static_cast<int32_t>(d[1])) * 0x1p-31;
  starts.first[j] = &table.entry[entry_of_draw(d[2])].map;
  starts.second[j] = &table.entry[entry_of_draw(d[3])].map;
}

void end_starts(const map_table& table, batch_starts& starts) {
  for (int j = game_batch; j < game_batch + entry_prefetch_distance; ++j)
    starts.first[j] = starts.second[j] = &table.entry[0].map;
}

void start_samples(const uint32_t* draws, const map_table& table, batch_starts& starts) {
  for (int j = 0; j < game_batch; ++j) start_sample(draws + 4 * j, table, j, starts);
  end_starts(table, starts);
}

// Straight from the splitters' generator, two samples per round of lanes.
void start_samples(rng& gen, const map_table& table, batch_starts& starts) {
  static_assert(rng_jump::narrow_lanes::lanes == 8, "two samples per round");
  rng_jump::narrow_lanes lanes(gen.state);
  for (int j = 0; j < game_batch; j += 2) {
    uint32_t d[8];
    lanes.round(d);
    start_sample(d, table, j, starts);
    start_sample(d + 4, table, j + 1, starts);
  }
  gen.state = lanes.state();
  end_starts(table, starts);
}

inline void apply_entry(const affine_map& m, double& point_x, double& point_y) {
  const double x = (m.b * point_y + m.c) + m.a * point_x;
  const double y = (m.e * point_y + m.d * point_x) + m.f;
  point_x = x;
  point_y = y;
}

// Stage 2: through both entries, onto the pixels, into the hit list.
void finish_samples(const batch_starts& starts, const landing_frame& frame, landed_batch& out) {
  // Locals, which the stores to `out` cannot change.
  const double span_x = frame.span_x, span_y = frame.span_y;
  const uint64_t limit_x = frame.limit_x, limit_y = frame.limit_y, width = frame.width;
  int hits = 0;
  for (int word = 0; word < game_batch / 64; ++word) {
    uint64_t inside_bits = 0;
    for (int bit = 0; bit < 64; ++bit) {
      const int j = word * 64 + bit;
      __builtin_prefetch(starts.first[j + entry_prefetch_distance]);
      __builtin_prefetch(starts.second[j + entry_prefetch_distance]);
      double x = starts.x[j], y = starts.y[j];
      apply_entry(*starts.first[j], x, y);
      apply_entry(*starts.second[j], x, y);
      // Within 2^62 by the frame's bound, so the conversions are defined.
      const uint64_t twice_x = static_cast<uint64_t>(static_cast<int64_t>(span_x * x));
      const uint64_t twice_y = static_cast<uint64_t>(static_cast<int64_t>(span_y * y));
      const bool inside = (twice_x < limit_x) & (twice_y < limit_y);
      const uint64_t column = (twice_x + 1) >> 1, row = (twice_y + 1) >> 1;
      out.hit[hits] = static_cast<uint32_t>(row * width + column);
      hits += inside;
      inside_bits |= uint64_t(inside) << bit;
    }
    out.inside[word] = inside_bits;
  }
  out.hits = hits;
}

// Tables that can fling points beyond the integers: sample by sample.
void land_one_by_one(const uint32_t* draws, const landing_frame& frame, landed_batch& out) {
  int hits = 0;
  for (uint64_t& word : out.inside) word = 0;
  for (int j = 0; j < game_batch; ++j) {
    const int64_t landing = land_sample(draws + 4 * j, *frame.table, frame.width, frame.height);
    if (landing < 0) continue;
    out.hit[hits++] = static_cast<uint32_t>(landing);
    mark_inside(out, j, 1);
  }
  out.hits = hits;
}

}  // namespace

void land_batch_portable(const uint32_t* draws, const landing_frame& frame, landed_batch& out) {
  if (!frame.bounded) return land_one_by_one(draws, frame, out);
  batch_starts starts;
  start_samples(draws, *frame.table, starts);
  finish_samples(starts, frame, out);
}

void land_batch_portable(rng& gen, const landing_frame& frame, landed_batch& out) {
  if (!frame.bounded) {
    uint32_t draws[4 * game_batch];
    rng_jump::fill_narrow(gen, draws, 4 * game_batch);  // whole rounds of lanes
    return land_one_by_one(draws, frame, out);
  }
  batch_starts starts;
  start_samples(gen, *frame.table, starts);
  finish_samples(starts, frame, out);
}
