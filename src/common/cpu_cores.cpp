/*
 * Works out how many cores the calling thread may use: the size of its affinity mask, or of the
 * OpenMP places when the runtime binds threads, cut to the smallest CPU quota found from its
 * control group up to the root. A look reads the cgroup files anew and stores the result per
 * thread; usable_cores answers from that record while it is under 50 ms old. Among the quota
 * helpers 0 means no limit, so it must never enter a minimum.
 */
#include "common/cpu_cores.hpp"

#include <fcntl.h>
#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/text_numbers.hpp"

namespace pluvo {

namespace {

// A small text file whole (a /proc or /sys entry); empty when it cannot be read.
std::string small_file(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
  close(fd);
  return text;
}

// Reads one number and moves at past it. On failure at becomes npos and the result is 0, so
// callers must test at, not the value. In "200000 100000" the first call leaves at on 6 and the
// second ends at 13.
long long number_at(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
  size_t end = at;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) end++;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') end++;
  long long value = 0;
  if (!read_whole_int64(text.data() + at, text.data() + end, value)) {
    at = std::string_view::npos;
    return 0;
  }
  at = end;
  return value;
}

// The least limit of the group at path under mount and of the groups above it (0: none).
template <typename Limit>
int least_limit_up(const std::string& mount, std::string path, Limit limit) {
  int least = 0;
  for (;;) {
    const int cores = limit(mount + path);
    if (cores > 0) least = least ? std::min(least, cores) : cores;
    // The group itself is asked before its parents: "/a/b", then "/a", then the mount itself. Each
    // round shortens the path, so the loop ends.
    if (path.empty() || path == "/") return least;
    const size_t slash = path.find_last_of('/');
    path.resize(slash == std::string::npos ? 0 : slash);
  }
}

int v2_limit(const std::string& dir) { return cpu_max_cores(small_file(dir + "/cpu.max")); }

int v1_limit(const std::string& dir) {
  const std::string quota = small_file(dir + "/cpu.cfs_quota_us"), period = small_file(dir + "/cpu.cfs_period_us");
  size_t a = 0, b = 0;
  const long long q = number_at(quota, a), p = number_at(period, b);
  return a == std::string_view::npos || b == std::string_view::npos ? 0 : cpu_quota_cores(q, p);
}

// The cores the process's control groups allow (0: no limit found). Each line of
// /proc/self/cgroup is "id:controllers:path"; v2's is "0::path".
int cgroup_cores() {
  const std::string groups = small_file("/proc/self/cgroup");
  int least = 0;
  const auto take = [&least](int cores) {
    if (cores > 0) least = least ? std::min(least, cores) : cores;
  };
  for (size_t start = 0; start < groups.size();) {
    size_t end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string_view line(groups.data() + start, end - start);
    start = end + 1;
    // Only the first two colons split the line, so a path may hold colons itself.
    // "4:cpu,cpuacct:/job" gives controllers "cpu,cpuacct" and path "/job".
    const size_t first = line.find(':'), second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string controllers(line.substr(first + 1, second - first - 1));
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty()) {
      take(least_limit_up("/sys/fs/cgroup", path, v2_limit));
      continue;
    }
    // The added commas make the search match whole names only; otherwise "cpuset" or "cpuacct"
    // would pass for "cpu".
    const std::string listed = "," + controllers + ",";
    if (listed.find(",cpu,") == std::string::npos) continue;
    // v1 mounts the cpu controller under its own name or under its group's ("cpu,cpuacct").
    for (const std::string& mount : {"/sys/fs/cgroup/" + controllers, std::string("/sys/fs/cgroup/cpu")}) {
      const int cores = least_limit_up(mount, path, v1_limit);
      if (cores > 0) {
        take(cores);
        break;
      }
    }
  }
  return least;
}

int affinity_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // sched_getaffinity fails when the kernel's mask is larger than cpu_set_t; the thread library's
  // count then serves, and as that may be 0, the result is raised to 1.
  if (openmp_places_mask(set) || sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, int(std::thread::hardware_concurrency()));
}

using clock_type = std::chrono::steady_clock;
constexpr auto look_every = std::chrono::milliseconds(50);

struct last_look {
  int cores = 0;
  clock_type::time_point when{};
};
// Kept per thread because affinity may differ between threads, which also spares a lock. Zero
// cores marks a thread that has not looked yet.
thread_local last_look looked;

}  // namespace

int cpu_max_cores(std::string_view cpu_max) {
  size_t at = 0;
  while (at < cpu_max.size() && (cpu_max[at] == ' ' || cpu_max[at] == '\t')) at++;
  if (cpu_max.substr(at, 3) == "max") return 0;
  const long long quota = number_at(cpu_max, at);
  if (at == std::string_view::npos) return 0;
  const long long period = number_at(cpu_max, at);
  if (at == std::string_view::npos) return 0;
  return cpu_quota_cores(quota, period);
}

int cpu_quota_cores(long long quota_us, long long period_us) {
  if (quota_us <= 0 || period_us <= 0) return 0;
  // Rounds up, so 150000 over 100000 gives 249999 / 100000 = 2. The cap is applied before the
  // narrowing to int.
  return int(std::min<long long>((quota_us + period_us - 1) / period_us, 1 << 20));
}

bool openmp_places_mask(cpu_set_t& set) {
  if (omp_get_proc_bind() == omp_proc_bind_false) return false;
  CPU_ZERO(&set);
  std::vector<int> ids;
  for (int p = 0; p < omp_get_num_places(); p++) {
    ids.resize(size_t(std::max(0, omp_get_place_num_procs(p))));
    omp_get_place_proc_ids(p, ids.data());
    // Ids outside the fixed-size set are skipped, since CPU_SET has no bit for them.
    for (const int id : ids)
      if (id >= 0 && id < CPU_SETSIZE) CPU_SET(id, &set);
  }
  return CPU_COUNT(&set) > 0;
}

int look_at_cores() {
  int cores = affinity_cores();
  const int quota = cgroup_cores();
  // The quota can only lower the count: 8 cores in the mask with a quota of 2 give 2, with a quota
  // of 16 still 8.
  if (quota > 0) cores = std::min(cores, quota);
  looked = {cores, clock_type::now()};
  return cores;
}

int usable_cores() {
  if (looked.cores > 0 && clock_type::now() - looked.when < look_every) return looked.cores;
  return look_at_cores();
}

}  // namespace pluvo
