/*
 * Fills in the constant records that drive the splitters, one table row per program. A main passes
 * its record to run_splitter together with a step function, so the usage text, buffer setup, order
 * of seeding and copying, and write policy are chosen here, while the step does the pixel work.
 */
#include "settings.h"

namespace {

const char usage[] = "%s <input.png> <output1.png> <output2.png>\n";
// split-weave and split-halftone have always printed two blanks here.
const char wide_usage[] = "%s  <input.png> <output1.png> <output2.png>\n";

constexpr second_buffer work_map = second_buffer::work_map;
constexpr second_buffer copy = second_buffer::copy;
constexpr seed_order copy_then_seed = seed_order::copy_then_seed;
constexpr seed_order seed_then_copy = seed_order::seed_then_copy;
constexpr write_policy stop_first = write_policy::stop_at_first_failure;
constexpr write_policy both = write_policy::always_both;

}  // namespace

//                                            usage       element 1  rows   clock order           writes
const splitter_settings split_hex_settings      {usage,      work_map, false, 0, copy_then_seed, stop_first};
const splitter_settings split_ifs_settings      {usage,      work_map, false, 0, copy_then_seed, stop_first};
const splitter_settings split_ifs_box_settings  {usage,      work_map, false, 0, copy_then_seed, stop_first};
const splitter_settings split_weave_settings    {wide_usage, copy,     false, 0, copy_then_seed, stop_first};
const splitter_settings split_noise_settings    {usage,      copy,     false, 0, copy_then_seed, both};
const splitter_settings split_halftone_settings {wide_usage, copy,     false, 0, copy_then_seed, stop_first};
// The wave pass clears each pixel in just one of the two buffers, so both must already hold the
// input. It also needs the error rows, which the other programs leave off.
const splitter_settings split_waves_settings    {usage,      copy,     true,  1, seed_then_copy, stop_first};
const splitter_settings split_ripples_settings  {usage,      copy,     true,  1, seed_then_copy, stop_first};
const splitter_settings split_scatter_settings  {usage,      copy,     false, 0, copy_then_seed, both};
