/*
 * Counts the processors this process may really use: the smaller of its scheduler affinity and the
 * tightest cgroup CPU quota, but at least 1. usable_processors starts from the affinity count,
 * then has cgroup_cpu_dirs match the process's groups to the mounted hierarchies, and group_quota
 * reads the limit files in the directories found. Throughout, 0 stands for "no limit known", so an
 * unreadable or malformed file lifts the limit instead of failing, and callers compare only
 * positive quotas.
 */
#include "processors.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A whole decimal number and nothing else, else false.
bool whole_number(std::string_view text, int64_t& value) {
  text = trimmed(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> fields(std::string_view line, char separator) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t end = line.find(separator, start);
    // Empty fields are kept, so "0::/a" splits into "0", "" and "/a", and empty text gives one
    // empty field.
    out.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view line : fields(text, '\n'))
    if (!line.empty()) out.push_back(line);
  return out;
}

// Compares whole items, so "cpuset,cpuacct" does not contain "cpu".
bool has_item(std::string_view list, std::string_view item) {
  for (std::string_view entry : fields(list, ','))
    if (entry == item) return true;
  return false;
}

// The group's path below a hierarchy's mount, whose root is `root`: in a
// container the mount's root may be the group itself.
std::string group_dir(std::string_view point, std::string_view root, std::string_view path) {
  std::string dir(point);
  // With "/" emptied, the path keeps its leading slash and passes the boundary test below, which
  // stops root "/a" from matching "/ab".
  if (root == "/") root = "";
  if (path.substr(0, root.size()) == root &&
      (path.size() == root.size() || path[root.size()] == '/'))
    path.remove_prefix(root.size());
  else
    path = "";  // a group outside the mount: only the mount's own limits are seen
  if (!path.empty() && path != "/") dir += path;
  return dir;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The least quota from the group's directory up to the mount point, or 0.
int group_quota(const cgroup_cpu_dir& dir) {
  int least = 0;
  for (std::string at = dir.group;;) {
    const int here = dir.v2 ? quota_processors(read_text(at + "/cpu.max"))
                            : quota_processors(read_text(at + "/cpu.cfs_quota_us"),
                                               read_text(at + "/cpu.cfs_period_us"));
    if (here > 0 && (least == 0 || here < least)) least = here;
    // Tested after the read, so the mount point's own limit counts too. A parent's quota binds its
    // children, hence the walk upwards.
    if (at.size() <= dir.mount_point.size()) return least;
    at.erase(at.rfind('/'));
  }
}

int affinity_processors() {
#if defined(__linux__)
  // The set grows until it holds every processor the kernel knows.
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(size);
    const bool got = sched_getaffinity(0, bytes, set) == 0;
    const int count = got ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (got) return count;
    // EINVAL means the set was too small for the kernel's mask, so a doubled one is tried; other
    // errors fall through to the thread library's count.
    if (errno != EINVAL) break;
  }
#endif
  return int(std::thread::hardware_concurrency());
}

}  // namespace

int quota_processors(std::string_view quota_us, std::string_view period_us) {
  int64_t quota = 0, period = 0;
  if (!whole_number(quota_us, quota) || !whole_number(period_us, period)) return 0;
  if (quota <= 0 || period <= 0) return 0;  // -1: no quota
  // Rounds up without a sum that could overflow: 150000 / 100000 gives 2, and 50000 / 100000 gives
  // 1, not the 0 that would mean no quota.
  const int64_t processors = quota / period + (quota % period != 0);
  return int(std::min<int64_t>(processors, INT_MAX));
}

int quota_processors(std::string_view cpu_max) {
  const std::vector<std::string_view> words = fields(trimmed(cpu_max), ' ');
  if (words.size() != 2 || words[0] == "max") return 0;
  return quota_processors(words[0], words[1]);
}

std::vector<cgroup_cpu_dir> cgroup_cpu_dirs(std::string_view mountinfo, std::string_view cgroup) {
  // /proc/self/cgroup: "hierarchy:controllers:path", "0::path" for v2.
  std::string_view v1_path, v2_path;
  bool have_v1 = false, have_v2 = false;
  for (std::string_view line : lines(cgroup)) {
    const std::vector<std::string_view> part = fields(line, ':');
    if (part.size() < 3) continue;
    // Cut from the line, not taken from part[2], because a path may itself contain colons.
    const std::string_view path = line.substr(part[0].size() + part[1].size() + 2);
    if (part[0] == "0" && part[1].empty()) {
      v2_path = path;
      have_v2 = true;
    } else if (has_item(part[1], "cpu")) {
      v1_path = path;
      have_v1 = true;
    }
  }
  // /proc/self/mountinfo: "id parent dev root point options [tags] - type source super".
  std::vector<cgroup_cpu_dir> dirs;
  for (std::string_view line : lines(mountinfo)) {
    const std::vector<std::string_view> word = fields(line, ' ');
    const auto dash = std::find(word.begin(), word.end(), "-");
    // The number of optional tags varies, so type and super options are found relative to the
    // dash; dash[3] needs four words from there on.
    if (word.size() < 5 || word.end() - dash < 4) continue;
    const std::string_view type = dash[1], super = dash[3];
    const bool v2 = type == "cgroup2" && have_v2;
    // A v1 mount names its controllers among its super options.
    const bool v1 = type == "cgroup" && have_v1 && has_item(super, "cpu");
    if (!v1 && !v2) continue;
    dirs.push_back({std::string(word[4]), group_dir(word[4], word[3], v2 ? v2_path : v1_path), v2});
  }
  return dirs;
}

int usable_processors() {
  int processors = affinity_processors();
  for (const cgroup_cpu_dir& dir :
       cgroup_cpu_dirs(read_text("/proc/self/mountinfo"), read_text("/proc/self/cgroup"))) {
    const int quota = group_quota(dir);
    if (quota > 0 && quota < processors) processors = quota;
  }
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(processors, 1);
}
