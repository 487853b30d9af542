// The batched chaos game with landing threads.
//
// Batch k begins 4 * game_batch * k steps after the generator state at the
// start of the game, one jump away, so any thread can land any batch and
// gets the same samples. Landing threads take the batches in order, each
// the next one nobody has taken (a slower thread just lands fewer), and land
// batch k into slot k % slot_count of a ring once the slot is free for it.
// The calling thread counts the batches strictly in order. It never waits
// on a thread that may not be running: a batch nobody has started it lands
// itself; while the batch it needs is being landed, it lands the next
// untaken batch into its slot; when it can do neither for about a batch's
// time, it lands the batch into a buffer of its own, and the thread that
// still holds the slot hands it on once done. While other work keeps the
// counting thread off its processor, the landing threads stay parked, so
// that they never make the game slower than on one thread. When the game
// ends the landing threads stop at their next wait.
#include "chaos_game.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "processors.h"

namespace {

constexpr int ring_depth = 4;  // slots per landing thread, the counting thread included

// Batch numbers: a game plays at most 160 samples per pixel, and an image
// has fewer than 2^30 pixels, so fewer than 2^28 batches, which leaves two
// bits of a 32-bit word for the phase. 32-bit atomics wait on the address
// itself, not on a shared proxy.
using batch_number = int32_t;

// A slot's state, in one word so that it changes in one step: a batch and
// what is happening to the slot.
enum slot_phase : int32_t {
  open,      // free for the batch
  landing,   // a landing thread is landing the batch into it
  ready,     // holds the batch, landed, for the count
  orphaned,  // the batch was counted without the slot, while a landing
             // thread still lands an earlier one into it; that thread
             // opens it for the batch slot_count later when done
};

constexpr int32_t at(batch_number k, slot_phase phase) { return k * 4 + phase; }
constexpr batch_number batch_of(int32_t state) { return state >> 2; }
constexpr int32_t stopped = -1;  // once the game has ended

struct ring_slot {
  alignas(64) std::atomic<int32_t> state;
  alignas(64) landed_batch batch;
};

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

using game_clock = std::chrono::steady_clock;

// True while a spin may go on: the clock is read once in 16 spins.
inline bool still_patient(int spins, game_clock::time_point give_up) {
  return spins % 16 != 15 || game_clock::now() < give_up;
}

// The counting thread wakes sleeping landing threads once in this many
// batches it hands on, so that a wake-up call costs it little per batch.
constexpr int wake_interval = 4;

// The processor time this thread has used.
game_clock::duration thread_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::duration_cast<game_clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                          std::chrono::nanoseconds(now.tv_nsec));
}

// How many batches the counting thread counts between looks at its share.
constexpr int share_interval = 64;

// Whether the counting thread gets its processor. Landing threads pay only
// while there are processors to spare: while other work keeps the counting
// thread off its processor for a quarter of the time or more, they stay
// parked. They come back when it runs freely again, after a wait that
// doubles each time they had to be parked again.
class processor_share {
 public:
  processor_share() : wall_(game_clock::now()), processor_(thread_time()) {}

  // The number of landing threads to keep active, out of `threads`.
  int32_t update(int32_t threads) {
    const game_clock::time_point wall = game_clock::now();
    const game_clock::duration elapsed = wall - wall_;
    if (elapsed < least_window) return parked_for_ > 0 ? 0 : threads;  // too short to tell
    const game_clock::duration processor = thread_time();
    const double share = double((processor - processor_).count()) / double(elapsed.count());
    wall_ = wall;
    processor_ = processor;
    if (parked_for_ > 0) {
      --parked_for_;
    } else if (share < 0.75) {
      parked_for_ = backoff_;
      backoff_ = std::min(2 * backoff_, 1024);
    }
    return parked_for_ > 0 ? 0 : threads;
  }

 private:
  static constexpr game_clock::duration least_window = std::chrono::microseconds(250);
  game_clock::time_point wall_;
  game_clock::duration processor_;
  int parked_for_ = 0;  // looks left before the landing threads may come back
  int backoff_ = 1;
};

struct landing_ring {
  const landing_frame& frame;
  landing_path path;
  int slot_count;
  int held_batches;
  uint64_t start;                   // the generator state at the start of the game
  // How long the counting thread waits for a batch being landed before it
  // lands it itself, and the unit of the landing threads' spins: the
  // shortest time it has taken to land a batch, which a thread taken off
  // its processor meanwhile does not stretch.
  std::atomic<game_clock::rep> patience{std::numeric_limits<game_clock::rep>::max()};
  std::unique_ptr<ring_slot[]> slots;
  alignas(64) std::atomic<batch_number> next_batch{0};  // the first batch nobody has taken
  // Sleepers are counted before they sleep and looked at after every change
  // that may wake one (both sequentially consistent, so one of the two sees
  // the other); a wake-up bumps `wake_ups`, on which they sleep.
  alignas(64) std::atomic<int32_t> sleepers{0};
  std::atomic<int32_t> wake_ups{0};
  // Landing threads numbered from `active` on stay parked. The counting
  // thread parks them all while it gets too little of its processor.
  alignas(64) std::atomic<int32_t> active;
  int landing_threads;
  alignas(64) landed_batch own;  // the counting thread's batches

  landing_ring(const landing_frame& frame, const game_options& options, uint64_t start)
      : frame(frame),
        path(options.path),
        slot_count((options.landing_threads + 1) * ring_depth),
        held_batches(options.held_batches),
        start(start),
        active(options.landing_threads),
        landing_threads(options.landing_threads) {}

  ring_slot& slot_of(batch_number k) { return slots[size_t(k % slot_count)]; }

  void land(batch_number k, landed_batch& out) const {
    rng gen;
    gen.state = rng_jump::advance(start, 4 * uint64_t(game_batch) * uint64_t(k));
    land_batch(path, gen, frame, out);
  }

  game_clock::duration patience_now() const {
    return game_clock::duration(patience.load(std::memory_order_relaxed));
  }

  // The counting thread's landings, timed.
  void land_timed(batch_number k, landed_batch& out) {
    const game_clock::time_point begin = game_clock::now();
    land(k, out);
    const game_clock::rep took = (game_clock::now() - begin).count();
    if (took < patience.load(std::memory_order_relaxed))
      patience.store(took, std::memory_order_relaxed);
  }

  // The first batch nobody has taken is past k.
  void take_up_to(batch_number k) {
    batch_number next = next_batch.load(std::memory_order_relaxed);
    while (next <= k && !next_batch.compare_exchange_weak(next, k + 1, std::memory_order_relaxed)) {
    }
  }

  // --- changes of state, and waits for them ---

  void wake_sleepers() {
    if (sleepers.load(std::memory_order_seq_cst) == 0) return;
    wake_ups.fetch_add(1, std::memory_order_seq_cst);
    wake_ups.notify_all();
  }

  bool change_state(ring_slot& slot, int32_t& expected, int32_t desired, bool wake = true) {
    if (!slot.state.compare_exchange_strong(expected, desired, std::memory_order_seq_cst,
                                            std::memory_order_acquire))
      return false;
    if (wake) wake_sleepers();
    return true;
  }

  // The counting thread hands the slot of batch k on to the batch after.
  void open_after(ring_slot& slot, batch_number k) {
    slot.state.store(at(k + slot_count, open), std::memory_order_seq_cst);
    if (k % wake_interval == 0) wake_sleepers();
  }

  // Waits until `done` holds for the slot's state and returns that state:
  // spins for up to `spin`, then sleeps.
  template <class Done>
  int32_t wait_until(ring_slot& slot, Done done, game_clock::duration spin) {
    int32_t seen = slot.state.load(std::memory_order_acquire);
    if (done(seen)) return seen;
    const game_clock::time_point give_up = game_clock::now() + spin;
    for (int spins = 0; !done(seen); ++spins) {
      if (still_patient(spins, give_up)) {
        spin_pause();
      } else {
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        const int32_t calls = wake_ups.load(std::memory_order_seq_cst);
        seen = slot.state.load(std::memory_order_seq_cst);
        if (!done(seen)) wake_ups.wait(calls, std::memory_order_acquire);
        sleepers.fetch_sub(1, std::memory_order_relaxed);
      }
      seen = slot.state.load(std::memory_order_acquire);
    }
    return seen;
  }

  // --- landing threads ---

  void hold_if_asked(ring_slot& slot, batch_number k) {
    if (held_batches == 0 || k % held_batches != 0) return;
    wait_until(slot, [k](int32_t s) { return s != at(k, landing); }, game_clock::duration{});
  }

  // Waits while landing thread `number` is parked.
  void stay_parked(int number) {
    for (int32_t now = active.load(std::memory_order_acquire); number >= now;
         now = active.load(std::memory_order_acquire))
      active.wait(now, std::memory_order_acquire);
  }

  // One landing thread: batch after batch until the game ends.
  void land_ahead(int number) {
    for (;;) {
      stay_parked(number);
      const batch_number k = next_batch.fetch_add(1, std::memory_order_relaxed);
      ring_slot& slot = slot_of(k);
      // Free for k once batch k - slot_count is counted and landed; past k
      // when the counting thread has taken k. The spin lasts a few landings:
      // waking a thread costs the counting thread more than counting a few
      // batches, and while it lacks processors the threads are parked anyway.
      int32_t seen = wait_until(
          slot, [k](int32_t s) { return s == stopped || batch_of(s) >= k; }, 4 * patience_now());
      if (seen != at(k, open) || !change_state(slot, seen, at(k, landing), false)) {
        if (seen == stopped) return;
        continue;
      }
      hold_if_asked(slot, k);
      land(k, slot.batch);
      seen = at(k, landing);
      if (change_state(slot, seen, at(k, ready), false)) continue;
      // Counted without this landing: open the slot past the batch counted last.
      while (seen != stopped && !change_state(slot, seen, at(batch_of(seen) + slot_count, open))) {
      }
      if (seen == stopped) return;
    }
  }

  void stop() {
    for (int s = 0; s < slot_count; ++s) slots[s].state.store(stopped, std::memory_order_seq_cst);
    wake_sleepers();
    set_active(landing_threads);
  }

  // --- the counting thread ---

  // Lands the first batch nobody has taken into its slot when that slot is
  // free for it; false when it is not.
  bool help() {
    batch_number n = next_batch.load(std::memory_order_relaxed);
    ring_slot& slot = slot_of(n);
    if (slot.state.load(std::memory_order_acquire) != at(n, open) ||
        !next_batch.compare_exchange_strong(n, n + 1, std::memory_order_relaxed))
      return false;
    // Nobody else takes n, so the slot stays open for it until it is ready.
    land_timed(n, slot.batch);
    slot.state.store(at(n, ready), std::memory_order_release);
    return true;
  }

  // After landing batch k into `own`: its slot's holder, if any, opens it
  // for the batch after once done; else it opens now.
  void disown(ring_slot& slot, batch_number k) {
    int32_t seen = slot.state.load(std::memory_order_acquire);
    for (;;) {
      const bool held = seen == at(k, landing) || seen == at(k - slot_count, orphaned);
      if (change_state(slot, seen, held ? at(k, orphaned) : at(k + slot_count, open))) return;
    }
  }

  // Batch k, landed: in its slot, which the caller hands on after the
  // count, or in `own`, the slot having been handed on already.
  const landed_batch& batch_to_count(ring_slot& slot, batch_number k) {
    game_clock::time_point give_up{};
    for (int spins = 0;; ++spins) {
      int32_t seen = slot.state.load(std::memory_order_acquire);
      if (seen == at(k, ready)) return slot.batch;
      if (seen == at(k, open)) {
        // Nobody has started it: the slot is free for the batch after.
        if (!change_state(slot, seen, at(k + slot_count, open), k % wake_interval == 0)) continue;
        take_up_to(k);
        land_timed(k, own);
        return own;
      }
      if (help()) continue;
      // Being landed: wait about a batch's time; held for an earlier batch
      // by a thread that may not be running: no wait.
      if (seen == at(k, landing)) {
        if (give_up == game_clock::time_point{}) give_up = game_clock::now() + patience_now();
        if (still_patient(spins, give_up)) {
          spin_pause();
          continue;
        }
      }
      take_up_to(k);
      land_timed(k, own);
      disown(slot, k);
      return own;
    }
  }

  void set_active(int32_t count) {
    if (active.exchange(count, std::memory_order_release) < count) active.notify_all();
  }

  // Counts batch after batch until the game ends; batch 0 is in `own`.
  game_result count(game_tally& tally) {
    processor_share share;
    for (batch_number k = 0;; ++k) {
      if (k % share_interval == 0) set_active(share.update(landing_threads));
      ring_slot& slot = slot_of(k);
      const landed_batch& batch = k == 0 ? own : batch_to_count(slot, k);
      if (const int played = play_batch(batch, tally))
        return {uint64_t(k) * game_batch + uint64_t(played), tally.escape_count};
      if (&batch == &slot.batch) open_after(slot, k);
    }
  }

  // Lands batch 0 on the counting thread, which sets the first patience.
  void land_first() {
    land_timed(0, own);
    for (int s = 0; s < slot_count; ++s) slots[s].state.store(at(s, open), std::memory_order_relaxed);
    slots[0].state.store(at(slot_count, open), std::memory_order_relaxed);
    next_batch.store(1, std::memory_order_relaxed);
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
  std::unique_ptr<landing_ring> ring(new (std::nothrow) landing_ring(frame, options, gen.state));
  if (!ring) return false;
  ring->slots.reset(new (std::nothrow) ring_slot[size_t(ring->slot_count)]);
  if (!ring->slots) return false;
  ring->land_first();
  joined_threads threads;
  try {
    threads.threads.reserve(size_t(workers));
    for (int w = 0; w < workers; ++w)
      threads.threads.emplace_back(&landing_ring::land_ahead, ring.get(), w);
  } catch (const std::exception&) {  // no thread or no memory for one
    ring->stop();
    return false;
  }
  game_tally tally{counts, 0, sample_budget_of(frame.width, frame.height)};
  result = ring->count(tally);
  ring->stop();
  skip_draws(gen, 4 * result.samples);
  return true;
}

}  // namespace

game_options default_game_options() {
  return {best_landing_path(), std::clamp(usable_processors() - 1, 0, max_landing_threads)};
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
