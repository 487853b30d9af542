// The batched chaos game with landing threads.
//
// Batch k begins 4 * game_batch * k steps after the generator state at the
// start of the game, one jump away. Each worker takes the next batch nobody
// has taken (so a slower thread just lands fewer) and lands it into slot
// k % slot_count of a ring once the batch slot_count before it was counted;
// the calling thread counts the batches in order as they arrive and hands
// each slot back. When the game ends the workers stop at their next batch.
#include "chaos_game.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <exception>
#include <thread>
#include <vector>

namespace {

constexpr int ring_depth = 4;  // slots per worker

// Batch numbers: a game plays at most 160 samples per pixel, and an image
// has fewer than 2^30 pixels, so fewer than 2^28 batches. 32-bit atomics
// wait on the address itself, not on a shared proxy.
using batch_number = int32_t;

struct ring_slot {
  alignas(64) std::atomic<batch_number> ready;     // the batch last landed here
  alignas(64) std::atomic<batch_number> free_for;  // the batch that may be landed here next
  alignas(64) landed_batch batch;
};

constexpr batch_number no_batch = -2;  // ready before the first landing
constexpr batch_number stopped = -1;   // free_for once the game has ended

// A batch takes microseconds, far less than putting a thread to sleep and
// waking it: spin for about as long as a few batches, then sleep.
constexpr int spins_before_sleep = 1 << 14;

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits until `value` is `wanted`; false when it became `stopped` instead.
bool wait_for(const std::atomic<batch_number>& value, batch_number wanted) {
  for (int spins = 0;; ++spins) {
    const batch_number seen = value.load(std::memory_order_acquire);
    if (seen == wanted) return true;
    if (seen == stopped) return false;
    if (spins < spins_before_sleep)
      spin_pause();
    else
      value.wait(seen, std::memory_order_acquire);
  }
}

struct landing_ring {
  const landing_frame& frame;
  landing_path path;
  int slot_count;
  uint64_t start;  // the generator state at the start of the game
  std::unique_ptr<ring_slot[]> slots;
  alignas(64) std::atomic<batch_number> next_batch{0};  // the first batch nobody has taken

  ring_slot& slot_of(batch_number batch) { return slots[size_t(batch % slot_count)]; }

  // One worker: batch after batch until the game ends.
  void land() {
    for (;;) {
      const batch_number k = next_batch.fetch_add(1, std::memory_order_relaxed);
      ring_slot& slot = slot_of(k);
      if (!wait_for(slot.free_for, k)) return;
      rng gen;
      gen.state = rng_jump::advance(start, 4 * uint64_t(game_batch) * uint64_t(k));
      land_batch(path, gen, frame, slot.batch);
      slot.ready.store(k, std::memory_order_release);
      slot.ready.notify_all();
    }
  }

  void stop() {
    for (int s = 0; s < slot_count; ++s) {
      slots[s].free_for.store(stopped, std::memory_order_release);
      slots[s].free_for.notify_all();
    }
  }

  // Counts batch after batch until the game ends.
  game_result count(game_tally& tally) {
    for (batch_number k = 0;; ++k) {
      ring_slot& slot = slot_of(k);
      wait_for(slot.ready, k);
      if (const int played = play_batch(slot.batch, tally))
        return {uint64_t(k) * game_batch + uint64_t(played), tally.escape_count};
      slot.free_for.store(k + slot_count, std::memory_order_release);
      slot.free_for.notify_all();
    }
  }
};

struct joined_threads {
  std::vector<std::thread> threads;
  ~joined_threads() {
    for (std::thread& t : threads) t.join();
  }
};

// False when the threads or the ring could not be had; the generator and
// the counts are then untouched.
bool play_with_workers(const landing_frame& frame, uint8_t* counts, rng& gen,
                       const game_options& options, game_result& result) {
  const int workers = options.landing_threads;
  landing_ring ring{frame, options.path, workers * ring_depth, gen.state, nullptr};
  ring.slots.reset(new (std::nothrow) ring_slot[size_t(ring.slot_count)]);
  if (!ring.slots) return false;
  for (int s = 0; s < ring.slot_count; ++s) {
    ring.slots[s].ready.store(no_batch, std::memory_order_relaxed);
    ring.slots[s].free_for.store(s, std::memory_order_relaxed);
  }
  joined_threads threads;
  try {
    threads.threads.reserve(size_t(workers));
    for (int w = 0; w < workers; ++w) threads.threads.emplace_back(&landing_ring::land, &ring);
  } catch (const std::exception&) {  // no thread or no memory for one
    ring.stop();
    return false;
  }
  game_tally tally{counts, 0, sample_budget_of(frame.width, frame.height)};
  result = ring.count(tally);
  ring.stop();
  skip_draws(gen, 4 * result.samples);
  return true;
}

}  // namespace

game_options default_game_options() {
  const int processors = int(std::thread::hardware_concurrency());
  return {best_landing_path(), std::clamp(processors - 1, 0, max_landing_threads)};
}

game_result chaos_game(uint32_t width, uint32_t height, uint8_t* counts, const map_table& table,
                       rng& gen, const game_options& options) {
  if (options.landing_threads > 0) {
    const landing_frame frame = make_landing_frame(table, width, height);
    game_result result;
    if (play_with_workers(frame, counts, gen, options, result)) return result;
  }
  return chaos_game(width, height, counts, table, gen, options.path);
}
