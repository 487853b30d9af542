// Confines the calling thread (and the threads it starts meanwhile) to the
// first processor it may use, and gives it back its whole set afterwards.
#pragma once

#include <sched.h>

class one_processor {
 public:
  one_processor() {
    pinned_ = sched_getaffinity(0, sizeof allowed_, &allowed_) == 0;
    if (!pinned_) return;
    int first = 0;
    while (!CPU_ISSET(first, &allowed_)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~one_processor() {
    if (pinned_) sched_setaffinity(0, sizeof allowed_, &allowed_);
  }
  one_processor(const one_processor&) = delete;
  one_processor& operator=(const one_processor&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t allowed_;
  bool pinned_ = false;
};
