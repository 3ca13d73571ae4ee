#include "common/crew.hpp"

#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/cpu_cores.hpp"
#include "common/parallel_team.hpp"

namespace pluvo {
namespace {

struct thread_count_guard {
  int saved = omp_get_max_threads();
  explicit thread_count_guard(int n) { omp_set_num_threads(n); }
  ~thread_count_guard() { omp_set_num_threads(saved); }
};

// Runs a loop of team tasks on a team of team threads, each task waiting (up to 30 s) until all
// of the loop's tasks have begun, so every member must take one; returns the tasks that saw all
// begin.
int loop_where_every_member_takes_a_task(int team) {
  std::atomic<int> begun{0};
  std::atomic<int> met{0};
  crew_for(
      team,
      [&](int) {
        begun++;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (begun.load() < team && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        if (begun.load() == team) met++;
      },
      team);
  return met.load();
}

// Loops where every member takes a task until the team asks its way back to whole (at most
// 4,096 of them).
void grow_team_back(int whole) {
  for (int loop = 0; loop < 4096 && crew_team() < whole; loop++) {
    const int team = crew_team();
    ASSERT_EQ(loop_where_every_member_takes_a_task(team), team);
  }
}

// Every task of every loop runs exactly once, whatever the loop's size (one task, fewer tasks
// than threads, many more), loop after loop.
TEST(Crew, EveryTaskRunsOnceInEveryLoop) {
  thread_count_guard eight(8);
  for (int tasks : {1, 3, 8, 64, 1000, 70000}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(tasks));
    for (int loop = 0; loop < 50; loop++) crew_for(tasks, [&](int k) { runs[size_t(k)]++; });
    for (int k = 0; k < tasks; k++) ASSERT_EQ(runs[size_t(k)].load(), 50) << tasks << " tasks, task " << k;
  }
}

// Loops on teams of every size, one after another (the workers a smaller team leaves out sleep
// and are woken for a larger one), run every task once, and only the team's threads take part.
TEST(Crew, LoopsOnSmallerTeamsRunEveryTaskOnItsTeam) {
  thread_count_guard eight(8);
  const int teams[] = {8, 3, 1, 5, 0, 2, 8, 4, 7};
  for (int round = 0; round < 20; round++)
    for (int team : teams) {
      std::vector<std::atomic<int>> runs(64);
      std::mutex lock;
      std::set<std::thread::id> threads;
      crew_for(
          64,
          [&](int k) {
            runs[size_t(k)]++;
            const std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
          },
          team);
      for (int k = 0; k < 64; k++) ASSERT_EQ(runs[size_t(k)].load(), 1) << "team " << team << ", task " << k;
      ASSERT_LE(threads.size(), size_t(team >= 1 ? team : 8)) << "team " << team;
    }
}

// A loop started inside a task, or from a second thread while the crew is busy, runs on the
// thread that started it and still runs every task.
TEST(Crew, LoopsInsideTasksAndFromOtherThreadsRunWhole) {
  thread_count_guard eight(8);
  std::atomic<long> inner{0};
  crew_for(16, [&](int) { crew_for(10, [&](int k) { inner += k; }); });
  EXPECT_EQ(inner.load(), 16 * 45);

  std::atomic<long> a{0}, b{0};
  std::thread other([&] {
    for (int loop = 0; loop < 200; loop++) crew_for(32, [&](int k) { a += k; });
  });
  for (int loop = 0; loop < 200; loop++) crew_for(32, [&](int k) { b += k; });
  other.join();
  EXPECT_EQ(a.load(), 200L * 496);
  EXPECT_EQ(b.load(), 200L * 496);
}

// A loop wakes the sleeping workers of its team: after a pause long enough for every worker to
// fall asleep, each task of a team's loop waits until all of the loop's tasks have begun, which
// happens only when every worker of the team has been woken and has taken one (the calling
// thread takes its own first). A team of two wakes one worker; a team of eight, seven.
TEST(Crew, ALoopWakesTheSleepingWorkersOfItsTeam) {
  thread_count_guard eight(8);
  crew_for(8, [](int) {});
  for (int team : {2, 8, 3}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loop_where_every_member_takes_a_task(team), team) << "team " << team;
  }
}

// A team cut to the workers that come in time grows back once they come: loops of no-op tasks
// after pauses (the caller claims every task before a sleeping worker wakes, so the team may
// be cut), then loops whose tasks each wait until all of the loop's tasks have begun (every
// member takes one). The team stays within 1..crew_threads(), every task runs once, and the
// team is whole again.
TEST(Crew, ATeamCutToTheWorkersThatComeGrowsBackWhenTheyCome) {
  thread_count_guard eight(8);
  crew_honour_cores(true);
  const int whole = crew_threads();
  for (int loop = 0; loop < 20; loop++) {
    if (loop % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int team = crew_team();
    ASSERT_GE(team, 1);
    ASSERT_LE(team, whole);
    std::vector<std::atomic<int>> runs(8);
    crew_for(8, [&](int k) { runs[size_t(k)]++; }, team);
    for (int k = 0; k < 8; k++) ASSERT_EQ(runs[size_t(k)].load(), 1) << "loop " << loop << ", task " << k;
  }
  grow_team_back(whole);
  EXPECT_EQ(crew_team(), whole);
  crew_honour_cores(false);
}

// A worker woken late from its sleep (as on an idle machine after a pause) is not cut from the
// team for missing a few loops: after a loop that every member took part in, eight loops of
// no-op tasks, each after a pause (the caller likely claims every task before the sleeping
// workers wake), leave the team whole.
TEST(Crew, AMemberLateForAFewLoopsStaysInTheTeam) {
  thread_count_guard eight(8);
  crew_honour_cores(true);
  const int whole = crew_threads();
  if (whole < 2) {
    crew_honour_cores(false);
    GTEST_SKIP() << "fewer than two cores to run on";
  }
  grow_team_back(whole);
  ASSERT_EQ(loop_where_every_member_takes_a_task(whole), whole);
  for (int loop = 0; loop < 8; loop++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::atomic<int> runs{0};
    crew_for(whole, [&](int) { runs++; }, whole);
    ASSERT_EQ(runs.load(), whole);
    EXPECT_EQ(crew_team(), whole) << "after loop " << loop;
  }
  crew_honour_cores(false);
}

// Sums over cells are the same, bit for bit, on one thread and on eight, and a loop on eight
// visits every cell once.
TEST(Crew, CellSumsAreTheSameOnAnyThreadCount) {
  const int n = 100000;
  std::vector<double> v(size_t(n) + 1);
  for (int i = 1; i <= n; i++) v[size_t(i)] = 1.0 / i + 1e-3 * (i % 7);
  auto sum = [&] { return parallel_cell_sums<1>(n, [&](int i) { return std::array<double, 1>{v[size_t(i)]}; })[0]; };
  double one, eight;
  {
    thread_count_guard g(1);
    one = sum();
  }
  std::vector<std::atomic<int>> seen(static_cast<size_t>(n) + 1);
  {
    thread_count_guard g(8);
    eight = sum();
    parallel_for_cells(n, [&](int i) { seen[size_t(i)]++; });
  }
  EXPECT_EQ(one, eight);
  for (int i = 1; i <= n; i++) ASSERT_EQ(seen[size_t(i)].load(), 1) << "cell " << i;
}

// A control group's CPU quota in cores: a part of a core counts as a core, no limit is 0.
TEST(Crew, CpuQuotasReadAsCores) {
  const struct {
    const char* cpu_max;
    int cores;
  } cases[] = {{"200000 100000\n", 2}, {"max 100000\n", 0}, {"150000 100000", 2}, {"50000 100000\n", 1},
               {"800000 100000\n", 8}, {"", 0}, {"max", 0}, {"x 100000", 0}, {"200000", 0}, {"200000 0", 0}};
  for (const auto& c : cases) EXPECT_EQ(cpu_max_cores(c.cpu_max), c.cores) << '"' << c.cpu_max << '"';
  EXPECT_EQ(cpu_quota_cores(-1, 100000), 0);  // cgroup v1: no quota
  EXPECT_EQ(cpu_quota_cores(400000, 100000), 4);
  EXPECT_EQ(cpu_quota_cores(250000, 100000), 3);
}

// The team is the cores the process may run on, capped by the thread count: a thread allowed
// two cores runs its loops on a team of two, whatever the thread count above two, and its sums
// are the bytes of one thread's.
TEST(Crew, ATwoCoreMaskGivesATeamOfTwo) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2 || look_at_cores() < 2) GTEST_SKIP() << "fewer than two cores to run on";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < 2; c++)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &two);
      taken++;
    }
  const int n = 100000;
  std::vector<double> v(size_t(n) + 1);
  for (int i = 1; i <= n; i++) v[size_t(i)] = 1.0 / i + 1e-3 * (i % 7);
  auto sum = [&] { return parallel_cell_sums<1>(n, [&](int i) { return std::array<double, 1>{v[size_t(i)]}; })[0]; };
  double one;
  {
    thread_count_guard g(1);
    one = sum();
  }
  crew_honour_cores(true);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  EXPECT_EQ(look_at_cores(), 2);
  for (int threads : {8, 3, 2, 1}) {
    thread_count_guard g(threads);
    EXPECT_EQ(crew_threads(), std::min(threads, 2)) << threads << " threads";
    std::mutex lock;
    std::set<std::thread::id> seen;
    crew_for(64, [&](int) {
      const std::lock_guard<std::mutex> hold(lock);
      seen.insert(std::this_thread::get_id());
    });
    EXPECT_LE(seen.size(), size_t(std::min(threads, 2))) << threads << " threads";
    EXPECT_EQ(sum(), one) << threads << " threads";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_GE(look_at_cores(), 2);
  {
    thread_count_guard g(2);
    EXPECT_EQ(crew_threads(), 2);
  }
  crew_honour_cores(false);
}

}  // namespace
}  // namespace pluvo
