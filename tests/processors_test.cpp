/*
 * Checks the processor count derived from CPU quotas, from the mount and group listings that lead
 * to those quotas, and from the thread's affinity. The first two tests hand literal text to the
 * parsers, so the machine's own cgroup setup cannot change their results. The last one pins the
 * calling thread through one_processor and asks for the live count.
 */
#include "processors.h"

#include <gtest/gtest.h>

#include "chaos_game.h"
#include "one_processor.h"

namespace {

TEST(Processors, QuotasRoundUpToWholeProcessors) {
  // 0 means no usable limit: "max", empty or malformed text, a zero period, a negative quota or a
  // missing period. Fractions round up, so 150000 / 100000 = 1.5 gives 2.
  struct v2_case {
    const char* cpu_max;
    int processors;
  } v2[] = {
      {"max 100000\n", 0},     {"200000 100000\n", 2}, {"150000 100000", 2},
      {"50000 100000\n", 1},   {"1 100000\n", 1},      {"100000 100000 \n", 1},
      {"", 0},                 {"max\n", 0},           {"garbage 100000\n", 0},
      {"100000 0\n", 0},       {"-5 100000\n", 0},     {"100000\n", 0},
  };
  for (const v2_case& c : v2) EXPECT_EQ(quota_processors(c.cpu_max), c.processors) << c.cpu_max;

  // Here -1 is the unlimited quota. The last row divides the largest int64_t by 1, so the count
  // has to stop at the largest int.
  struct v1_case {
    const char* quota_us;
    const char* period_us;
    int processors;
  } v1[] = {
      {"-1\n", "100000\n", 0}, {"300000\n", "100000\n", 3}, {"250000\n", "100000\n", 3},
      {"20000\n", "100000\n", 1}, {"", "100000\n", 0},     {"100000\n", "", 0},
      {"9223372036854775807\n", "1\n", 2147483647},
  };
  for (const v1_case& c : v1)
    EXPECT_EQ(quota_processors(c.quota_us, c.period_us), c.processors) << c.quota_us;
}

TEST(Processors, TheGroupsCpuDirectoryIsFoundInEitherHierarchy) {
  // A host with both hierarchies mounted, as systemd's hybrid layout has them.
  const char* hybrid_mounts =
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
      "39 36 0:35 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
      "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  // The empty controller list in "0::" marks the v2 group. The cpuset line must yield no
  // directory.
  const char* hybrid_groups = "3:cpuset:/\n2:cpu,cpuacct:/user.slice/job\n0::/user.slice/job\n";
  // A container whose mounts start at its own group.
  const char* container_mounts =
      "620 610 0:40 /docker/abc /sys/fs/cgroup/cpu ro,nosuid - cgroup cgroup rw,cpu\n";
  // The group path equals the mount's root, so nothing is left to append and the group's directory
  // is the mount point itself.
  const char* container_groups = "4:cpu:/docker/abc\n";
  const char* v2_mounts = "30 25 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n";

  struct dirs_case {
    const char* what;
    const char* mountinfo;
    const char* cgroup;
    std::vector<cgroup_cpu_dir> dirs;
  } cases[] = {
      {"hybrid",
       hybrid_mounts,
       hybrid_groups,
       {{"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu,cpuacct/user.slice/job", false},
        {"/sys/fs/cgroup/unified", "/sys/fs/cgroup/unified/user.slice/job", true}}},
      {"container", container_mounts, container_groups,
       {{"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu", false}}},
      {"v2 only, the root group", v2_mounts, "0::/\n", {{"/sys/fs/cgroup", "/sys/fs/cgroup", true}}},
      {"no cgroup file", v2_mounts, "", {}},
  };
  for (const dirs_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<cgroup_cpu_dir> dirs = cgroup_cpu_dirs(c.mountinfo, c.cgroup);
    // Fatal, because the loop indexes both lists by d.
    ASSERT_EQ(dirs.size(), c.dirs.size());
    for (size_t d = 0; d < dirs.size(); ++d) {
      EXPECT_EQ(dirs[d].mount_point, c.dirs[d].mount_point);
      EXPECT_EQ(dirs[d].group, c.dirs[d].group);
      EXPECT_EQ(dirs[d].v2, c.dirs[d].v2);
    }
  }
}

TEST(Processors, OneAllowedProcessorPlaysOnOneThread) {
  // Neither starting value would pass below. The results outlive the block, whose end restores the
  // affinity.
  int usable = 0, landing_threads = -1;
  {
    const one_processor pin;
    ASSERT_TRUE(pin.pinned());
    usable = usable_processors();
    landing_threads = default_game_options().landing_threads;
  }
  EXPECT_EQ(usable, 1);
  EXPECT_EQ(landing_threads, 0);
}

}  // namespace
