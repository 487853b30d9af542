// The landing paths' common set-up and the one place that chooses a path.
#include "landing.h"

#include <algorithm>

#include "vector_isa.h"

namespace {

// How far two entries can carry a start point in [0, 1)^2: at most m r + c
// from a point within r, with m the largest row sum of a linear part and c
// the largest translation. Infinite or NaN coefficients give no bound.
bool reach_within(const map_table& table, double span, double limit) {
  double m = 0.0, c = 0.0;
  bool finite = true;
  for (const table_entry& entry : table.entry) {
    const affine_map& e = entry.map;
    for (double v : {e.a, e.b, e.c, e.d, e.e, e.f}) finite = finite && std::isfinite(v);
    m = std::max({m, std::fabs(e.a) + std::fabs(e.b), std::fabs(e.d) + std::fabs(e.e)});
    c = std::max({c, std::fabs(e.c), std::fabs(e.f)});
  }
  const double reach = (m * (m + c) + c) * 1.001;  // ample room for the roundings
  return finite && span * reach < limit;
}

}  // namespace

landing_frame make_landing_frame(const map_table& table, uint32_t width, uint32_t height) {
  landing_frame frame;
  frame.table = &table;
  frame.width = width;
  frame.height = height;
  frame.span_x = 2.0 * static_cast<double>(width);
  frame.span_y = 2.0 * static_cast<double>(height);
  frame.limit_x = 2 * width - 1;
  frame.limit_y = 2 * height - 1;
  frame.bounded = reach_within(table, std::max(frame.span_x, frame.span_y), 0x1p62);
  return frame;
}

const char* landing_path_name(landing_path path) {
  switch (path) {
    case landing_path::portable: return "portable";
    case landing_path::avx2: return "avx2";
    case landing_path::avx512: return "avx512";
  }
  return "?";
}

bool landing_path_available(landing_path path) {
  switch (path) {
    case landing_path::portable: return true;
    case landing_path::avx2: return avx2_available();
    case landing_path::avx512: return wide_vectors_available();
  }
  return false;
}

landing_path best_landing_path() {
  for (landing_path path : {landing_path::avx512, landing_path::avx2})
    if (landing_path_available(path)) return path;
  return landing_path::portable;
}

void land_batch(landing_path path, const uint32_t* draws, const landing_frame& frame,
                landed_batch& out) {
  switch (path) {
#if PNGSPLIT_WIDE_VECTORS
    case landing_path::avx512: return land_batch_avx512(draws, frame, out);
    case landing_path::avx2: return land_batch_avx2(draws, frame, out);
#endif
    default: break;
  }
  land_batch_portable(draws, frame, out);
}

void land_batch(landing_path path, rng& gen, const landing_frame& frame, landed_batch& out) {
  switch (path) {
#if PNGSPLIT_WIDE_VECTORS
    case landing_path::avx512: return land_batch_avx512(gen, frame, out);
    case landing_path::avx2: return land_batch_avx2(gen, frame, out);
#endif
    default: break;
  }
  land_batch_portable(gen, frame, out);
}
