// The chaos game of split-ifs and split-ifs-box: fresh random points sent
// through two table entries each, counted per pixel until one pixel gets its
// 81st hit or the escapes reach 80 per pixel.
//
// `chaos_game_plain` plays it one sample after the other, as defined. The
// game the programs play lands whole batches of samples ahead (where a sample
// lands does not depend on the counts; only the end of the game does) and
// counts them strictly in sample order, so it ends at the same sample and
// leaves the generator where the plain game leaves it. With the splitters'
// generator, landing threads land batches ahead, each from the generator
// state at its start, while the calling thread counts them, landing itself
// any batch that is not there when it is due.
#pragma once

#include <bit>
#include <cstdint>

#include "landing.h"
#include "rng_block.h"

constexpr int32_t hit_limit = 80;      // a count above it ends the game
constexpr int64_t budget_factor = 80;  // escapes allowed per pixel

struct game_result {
  uint64_t samples;      // samples played, the last one included
  int64_t escape_count;  // of those, samples that fell outside the image
};

inline int64_t sample_budget_of(uint32_t width, uint32_t height) {
  return int64_t(width) * int64_t(height) * budget_factor;
}

// Counts one sample; true when it ends the game.
inline bool count_sample(int64_t landing, int32_t* hit_counts, int64_t& escape_count,
                         int64_t sample_budget) {
  if (landing < 0) return ++escape_count == sample_budget;
  return ++hit_counts[landing] > hit_limit;
}

// The game one sample after the other, as defined; the reference for the
// batched game.
template <class Gen>
game_result chaos_game_plain(uint32_t width, uint32_t height, int32_t* hit_counts,
                             const map_table& table, Gen& gen) {
  const int64_t sample_budget = sample_budget_of(width, height);
  game_result result{0, 0};
  bool over = false;
  while (!over) {
    uint32_t draw[4];
    fill_draws(gen, draw, 4);
    ++result.samples;
    over = count_sample(land_sample(draw, table, width, height), hit_counts,
                        result.escape_count, sample_budget);
  }
  return result;
}

// --- counting landed batches ---------------------------------------------------
//
// The batched game keeps its counts as bytes (no count exceeds 81), which
// keeps four times as many of them in the cache.

struct game_tally {
  uint8_t* counts;  // one per pixel, in pixel order
  int64_t escape_count;
  int64_t sample_budget;
};

// How many hits ahead the counting asks for a count's cache line.
constexpr int count_prefetch_distance = 16;

// Counts the hits of a batch whose escapes cannot end the game: the number
// counted up to and including the hit that ended it, or 0 when none did.
inline int count_hits(const landed_batch& batch, uint8_t* counts) {
  const int last = batch.hits - 1;
  for (int k = 0; k < batch.hits; ++k) {
    const int ahead = k + count_prefetch_distance < last ? k + count_prefetch_distance : last;
    __builtin_prefetch(counts + batch.hit[ahead], 1);
    if (++counts[batch.hit[k]] > hit_limit) return k + 1;
  }
  return 0;
}

inline bool sample_inside(const landed_batch& batch, int j) {
  return (batch.inside[j / 64] >> (j % 64)) & 1;
}

// The sample of a batch that holds its n-th hit (n from 1).
inline int sample_of_hit(const landed_batch& batch, int n) {
  for (int word = 0;; ++word) {
    uint64_t bits = batch.inside[word];
    const int in_word = std::popcount(bits);
    if (n > in_word) {
      n -= in_word;
      continue;
    }
    while (--n > 0) bits &= bits - 1;  // drop the hits before the n-th
    return word * 64 + std::countr_zero(bits);
  }
}

// Counts a batch sample by sample, for the batch in which the escapes could
// run out: the number of samples played when the game ended, else 0.
inline int count_samples(const landed_batch& batch, game_tally& tally) {
  int next_hit = 0;
  for (int j = 0; j < game_batch; ++j) {
    if (sample_inside(batch, j)) {
      if (++tally.counts[batch.hit[next_hit++]] > hit_limit) return j + 1;
    } else if (++tally.escape_count == tally.sample_budget) {
      return j + 1;
    }
  }
  return 0;
}

// Plays one landed batch: the number of samples played, the last one
// included, when the game ended in it, else 0.
inline int play_batch(const landed_batch& batch, game_tally& tally) {
  const int64_t escapes = game_batch - batch.hits;
  if (tally.escape_count + escapes >= tally.sample_budget) return count_samples(batch, tally);
  const int counted = count_hits(batch, tally.counts);
  if (counted == 0) {
    tally.escape_count += escapes;
    return 0;
  }
  const int last = sample_of_hit(batch, counted);
  tally.escape_count += last + 1 - counted;
  return last + 1;
}

// --- the batched game ------------------------------------------------------------

constexpr int max_landing_threads = 8;

struct game_options {
  landing_path path;
  int landing_threads;  // 0: the calling thread lands the batches itself
  // For tests: a landing thread holds every batch k it takes with
  // k % held_batches == 0 until the counting thread has landed it itself.
  int held_batches = 0;
};

// The fastest path here, and one landing thread per processor this process
// may use beyond the one that counts, up to max_landing_threads.
game_options default_game_options();

// The next batch of any generator, from its draws; the splitters' own
// generator draws as the path does best.
template <class Gen>
void land_next_batch(landing_path path, Gen& gen, const landing_frame& frame, landed_batch& out) {
  uint32_t draws[4 * game_batch];
  fill_draws(gen, draws, 4 * game_batch);
  land_batch(path, static_cast<const uint32_t*>(draws), frame, out);
}

inline void land_next_batch(landing_path path, rng& gen, const landing_frame& frame,
                            landed_batch& out) {
  land_batch(path, gen, frame, out);
}

// The batched game on one thread, for any generator. `counts` are zero.
template <class Gen>
game_result chaos_game(uint32_t width, uint32_t height, uint8_t* counts, const map_table& table,
                       Gen& gen, landing_path path) {
  const landing_frame frame = make_landing_frame(table, width, height);
  game_tally tally{counts, 0, sample_budget_of(width, height)};
  landed_batch batch;
  for (uint64_t samples = 0;; samples += game_batch) {
    const Gen batch_start = gen;
    land_next_batch(path, gen, frame, batch);
    if (const int played = play_batch(batch, tally)) {
      gen = batch_start;
      skip_draws(gen, 4 * uint64_t(played));
      return {samples + uint64_t(played), tally.escape_count};
    }
  }
}

// Any other generator cannot jump ahead, so it plays on one thread.
template <class Gen>
game_result chaos_game(uint32_t width, uint32_t height, uint8_t* counts, const map_table& table,
                       Gen& gen, const game_options& options) {
  return chaos_game(width, height, counts, table, gen, options.path);
}

// The splitters' generator: with landing threads as the options say.
game_result chaos_game(uint32_t width, uint32_t height, uint8_t* counts, const map_table& table,
                       rng& gen, const game_options& options);
