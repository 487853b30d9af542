// How many processors this process may use: those its affinity mask allows,
// fewer where its control group sets a CPU quota. Read from /proc and /sys,
// never changed. The text parsers are apart, so they can be tested on text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// At least 1.
int usable_processors();

// The processors a CPU quota allows, rounded up, or 0 where it sets none or
// cannot be read: cgroup v2 `cpu.max` ("max 100000", "150000 100000").
int quota_processors(std::string_view cpu_max);
// cgroup v1: `cpu.cfs_quota_us` ("-1" for none) over `cpu.cfs_period_us`.
int quota_processors(std::string_view quota_us, std::string_view period_us);

// Where the CPU controller of this process's control group lies, from the
// text of /proc/self/mountinfo and /proc/self/cgroup: one entry per
// hierarchy that has it (v1 with the "cpu" controller, v2). The group's
// directory and every one above it, up to the mount point, may limit it.
struct cgroup_cpu_dir {
  std::string mount_point;  // where the hierarchy is mounted
  std::string group;        // the group's directory below it, or the mount point
  bool v2;
};
std::vector<cgroup_cpu_dir> cgroup_cpu_dirs(std::string_view mountinfo, std::string_view cgroup);
