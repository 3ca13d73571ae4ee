#pragma once
// The cores this process may run on: the calling thread's affinity mask (taskset, a batch
// scheduler's cpuset), cut to the CPU quota of its control group (a container's or a job's
// limit, cgroup v2 cpu.max or v1 cpu.cfs_quota_us over cpu.cfs_period_us, the least of its
// group and the groups above it). The rest of the machine, busy or idle, does not count: a job
// given four cores keeps them whatever else the node runs.
#include <sched.h>

#include <string_view>

namespace pluvo {

// The cores a cgroup v2 cpu.max text allows ("200000 100000": 2; a part of a core counts as a
// core), 0 for no limit ("max 100000") or a text that cannot be read.
int cpu_max_cores(std::string_view cpu_max);

// The same for a quota and a period in microseconds (cgroup v1); 0 for no limit (quota -1).
int cpu_quota_cores(long long quota_us, long long period_us);

// Under OMP_PROC_BIND the OpenMP runtime binds the initial thread to one place before main runs;
// its places still name every core the process was given. True, with those cores in set, when
// the runtime binds; the crew's workers take that mask rather than the one core they inherit.
bool openmp_places_mask(cpu_set_t& set);

// The cores the calling thread may run on, looked at now (at least 1).
int look_at_cores();

// The same, looked at again only when the calling thread's last look is some milliseconds old:
// cheap enough for every loop.
int usable_cores();

}  // namespace pluvo
