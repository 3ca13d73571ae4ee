#include "common/crew.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "common/cpu_cores.hpp"

namespace pluvo {

namespace {

// Set on the crew's workers, and on the calling thread while it runs a loop's tasks: a loop
// started there runs inline.
thread_local bool inside_crew = false;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

using clock_type = std::chrono::steady_clock;

// The team that comes to the loops. A worker the scheduler does not run in time to take a task
// of a loop (its cores are taken by other programs) only costs the loop: waking it, and the
// weight it holds in the kernel's share for the process while it waits for a core. So a loop's
// team is cut to the threads that took tasks in the last few loops, and now and then asks one
// more, which has a few loops to come (a worker woken from its sleep on an idle machine is
// late by a loop or two). If the one asked comes, the team grows by it and asks again at the
// next loop; if not, it asks again only after twice as many loops as last time. That wait
// starts again from one loop only when the whole team has come back: where every core is taken,
// a woken worker now and then comes in time by chance, and each ask slows the calling thread.
// A team cut to one runs its loops on the calling thread alone, in one piece. Members are
// counted, never the machine's load or the time a loop took.
std::atomic<int> showing{std::numeric_limits<int>::max()};
constexpr int longest_probe_gap = 8192;  // loops between asks for one more, at most
constexpr uint32_t member_grace = 8;     // loops a member may miss before the team is cut
constexpr int ask_loops = 16;            // loops the one more asked has to come
std::atomic<int> probe_gap{1};
std::atomic<int> probe_countdown{1};
std::atomic<bool> probe_due{false};
std::atomic<int> probe_waited{0};  // loops the one more asked has not come in yet

// After a loop of team threads, of which came took tasks in it or in the member_grace loops
// before; whole is the crew's size.
void settle_team(int team, int came, int whole) {
  const int before = showing.load(std::memory_order_relaxed);
  if (came < team)
    showing.store(came, std::memory_order_relaxed);
  else if (team > before)
    showing.store(team, std::memory_order_relaxed);
  if (team <= before) return;
  // It asked for one more than came before.
  if (came < team && probe_waited.fetch_add(1, std::memory_order_relaxed) + 1 < ask_loops) return;
  int gap = probe_gap.load(std::memory_order_relaxed);
  if (came < team)
    gap = std::min(2 * gap, longest_probe_gap);
  else if (team >= whole)
    gap = 1;
  probe_waited.store(0, std::memory_order_relaxed);
  probe_gap.store(gap, std::memory_order_relaxed);
  probe_countdown.store(came < team ? gap : 1, std::memory_order_relaxed);
  probe_due.store(false, std::memory_order_relaxed);
}

constexpr auto spin_time = std::chrono::microseconds(crew_spin_us);
// A participant's share of a loop's tasks: the generation of the loop and its next task, on a
// line of its own; and the word the participant sleeps on, so that a loop wakes the sleeping
// workers of its own team alone (a loop of two threads on a small grid wakes one, not seven).
struct alignas(64) share_cursor {
  std::atomic<uint64_t> word{0};  // generation << 32 | next task
  std::atomic<uint32_t> wake{0};  // raised to wake the participant
  std::atomic<uint32_t> took{0};  // the last generation of which the participant took tasks
};

class crew {
 public:
  ~crew() { resize(0); }

  // threads: the program's thread count, which sizes the crew; team: the threads of this loop.
  void run(int tasks, void (*task)(void*, int), void* context, int threads, int team) {
    std::unique_lock<std::mutex> lock(hold_, std::try_to_lock);
    if (!lock.owns_lock()) {  // another thread's loop holds the crew
      for (int k = 0; k < tasks; k++) task(context, k);
      return;
    }
    resize(size_t(threads - 1));
    inside_crew = true;
    // An OpenMP loop inside a task runs on the thread that met it, never as a team of its own.
    const int omp_threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const uint32_t generation = post(tasks, task, context, team);
    take_tasks(generation, tasks, team, 0);
    wait_for(tasks);
    settle_team(team, came(generation, team), threads);
    omp_set_num_threads(omp_threads);
    inside_crew = false;
  }

 private:
  // Workers 1..team-1 take part in the loop with the calling thread (participant 0); the
  // others let it pass.
  uint32_t post(int count, void (*task)(void*, int), void* context, int team) {
    const uint32_t generation = ++generation_;
    task_ = task;
    context_ = context;
    done_.store(0, std::memory_order_relaxed);
    for (int p = 0; p < team; p++)
      cursors_[size_t(p)].word.store(uint64_t(generation) << 32 | uint64_t(share_start(count, team, p)),
                                     std::memory_order_relaxed);
    team_.store(team, std::memory_order_relaxed);
    job_.store(uint64_t(generation) << 32 | uint64_t(count), std::memory_order_release);
    posted_.store(generation);
    const uint64_t asleep = sleeping_.load() & team_bits(team);
    for (int p = 1; p < team; p++)
      if (asleep & participant_bit(p)) wake(p);
    return generation;
  }

  // The calling thread and the workers of the team that took tasks of the loop or of the
  // member_grace loops before. Read when every task is done: each worker's mark is set before it
  // tells its tasks done.
  int came(uint32_t generation, int team) const {
    int count = 1;
    for (int p = 1; p < team; p++)
      if (generation - cursors_[size_t(p)].took.load(std::memory_order_relaxed) <= member_grace) count++;
    return count;
  }

  static int share_start(int count, int team, int participant) {
    return int(int64_t(count) * participant / int64_t(team));
  }

  // Claims and runs tasks of the loop posted as generation until none is left: first from the
  // participant's own share of the tasks (so that a piece of the grid is mostly worked by the
  // core that worked it in the loop before, and its data is in that core's cache), then from the
  // others' shares. A claim names the generation, so a worker that looks late, for a loop
  // already done, never takes a task of a later loop. The task's function and data are read
  // only after a claim, when the loop cannot end before it is done.
  void take_tasks(uint32_t generation, int count, int team, int participant) {
    int finished = 0;  // told once at the end: one shared counter touched per thread, not per task
    for (int i = 0; i < team; i++) {
      const int p = (participant + i) % team;
      const int end = share_start(count, team, p + 1);
      std::atomic<uint64_t>& cursor = cursors_[size_t(p)].word;
      uint64_t v = cursor.load(std::memory_order_acquire);
      for (;;) {
        if (uint32_t(v >> 32) != generation || int(v & 0xffffffff) >= end) break;
        if (!cursor.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
        task_(context_, int(v & 0xffffffff));
        finished++;
        v = cursor.load(std::memory_order_acquire);
      }
    }
    if (finished) cursors_[size_t(participant)].took.store(generation, std::memory_order_relaxed);
    if (finished) tell_done(finished);
  }

  // A worker that reads the team of a later loop finds the cursors of that loop's generation,
  // so it claims nothing of this one.
  // True when the participant is one of the loop's team.
  bool take_posted(uint32_t generation, int participant) {
    const uint64_t job = job_.load(std::memory_order_acquire);
    if (uint32_t(job >> 32) != generation) return true;
    const int team = team_.load(std::memory_order_relaxed);
    if (participant >= team) return false;
    take_tasks(generation, int(job & 0xffffffff), team, participant);
    return true;
  }

  // The bit of a sleeping participant (shared from the 63rd on), and those of a team's workers.
  static uint64_t participant_bit(int participant) { return uint64_t(1) << std::min(participant, 63); }
  static uint64_t team_bits(int team) { return team >= 64 ? ~uint64_t(1) : ((uint64_t(1) << team) - 2); }

  void wake(int participant) {
    std::atomic<uint32_t>& w = cursors_[size_t(participant)].wake;
    w.fetch_add(1);
    w.notify_one();
  }

  // The calling thread waits for the tasks others began: it watches for the spin's length, then
  // sleeps until the thread that tells the last of them done wakes it. The mark that it sleeps
  // is set before done_ is read again, and a finishing thread reads the mark after adding to
  // done_ (both sequentially consistent), so either the wait sees the count or the wake comes.
  void wait_for(int count) {
    const auto start = clock_type::now();
    for (int i = 1; done_.load(std::memory_order_acquire) < count; i++) {
      relax();
      if (i % 64 == 0 && clock_type::now() - start > spin_time) {
        caller_asleep_.store(true);
        for (int now = done_.load(); now < count; now = done_.load()) done_.wait(now);
        caller_asleep_.store(false, std::memory_order_relaxed);
        return;
      }
    }
  }

  void tell_done(int finished) {
    done_.fetch_add(finished);
    if (caller_asleep_.load()) done_.notify_one();
  }

  void work(uint32_t seen, int participant) {
    cpu_set_t places;
    if (openmp_places_mask(places)) sched_setaffinity(0, sizeof places, &places);
    inside_crew = true;
    omp_set_num_threads(1);
    const uint64_t bit = participant_bit(participant);
    bool in_team = true;
    for (;;) {
      uint32_t now = posted_.load(std::memory_order_acquire);
      if (now == seen) {
        // A worker the last loop left out (a loop of a smaller team) waits asleep at once.
        const auto start = clock_type::now();
        for (int i = 1; in_team && (now = posted_.load(std::memory_order_acquire)) == seen; i++) {
          relax();
          if (i % 64 == 0 && clock_type::now() - start > spin_time) break;
        }
        if ((now = posted_.load()) == seen) {
          // The wake word is read after the bit is set and before the generation is looked at:
          // a loop posted after that look sees the bit and raises the word, so the wait returns.
          std::atomic<uint32_t>& w = cursors_[size_t(participant)].wake;
          sleeping_.fetch_or(bit);
          for (uint32_t word = w.load(); (now = posted_.load()) == seen; word = w.load()) w.wait(word);
          sleeping_.fetch_and(~bit);
        }
      }
      if (stop_.load()) return;
      seen = now;
      in_team = take_posted(now, participant);
    }
  }

  void resize(size_t workers) {
    if (workers_.size() == workers) return;
    if (!workers_.empty()) {
      stop_.store(true);
      posted_.store(++generation_);
      for (size_t w = 1; w <= workers_.size(); w++) wake(int(w));
      for (std::thread& t : workers_) t.join();
      workers_.clear();
      stop_.store(false);
    }
    cursors_ = std::vector<share_cursor>(workers + 1);
    const uint32_t seen = posted_.load();
    for (size_t w = 0; w < workers; w++) workers_.emplace_back([this, seen, w] { work(seen, int(w) + 1); });
  }

  std::mutex hold_;  // one loop at a time
  std::vector<std::thread> workers_;
  std::vector<share_cursor> cursors_ = std::vector<share_cursor>(1);
  std::atomic<uint64_t> job_{0};      // generation << 32 | tasks
  std::atomic<int> team_{1};          // the threads of the posted loop
  std::atomic<uint32_t> posted_{0};   // the generation last posted; idle workers wait on it
  std::atomic<uint64_t> sleeping_{0};  // participant_bit of each sleeping worker
  std::atomic<int> done_{0};
  std::atomic<bool> caller_asleep_{false};  // the calling thread sleeps on done_
  std::atomic<bool> stop_{false};
  void (*task_)(void*, int) = nullptr;
  void* context_ = nullptr;
  uint32_t generation_ = 0;  // written by the thread that holds the crew
};

crew& the_crew() {
  static crew c;
  return c;
}

std::atomic<bool> honour_cores{true};

}  // namespace

int crew_team() {
  const int all = crew_threads();
  if (!honour_cores.load(std::memory_order_relaxed)) return all;
  const int came = showing.load(std::memory_order_relaxed);
  if (came >= all) return all;
  if (!probe_due.load(std::memory_order_relaxed) && probe_countdown.fetch_sub(1, std::memory_order_relaxed) <= 1)
    probe_due.store(true, std::memory_order_relaxed);
  return probe_due.load(std::memory_order_relaxed) ? came + 1 : came;
}

int crew_threads() {
  if (inside_crew) return 1;
  const int threads = std::max(1, omp_get_max_threads());
  // One thread asked for is one thread on any cores: the look at them reads files.
  if (threads == 1 || !honour_cores.load(std::memory_order_relaxed)) return threads;
  return std::min(threads, usable_cores());
}

void crew_run(int tasks, void (*task)(void* context, int k), void* context, int threads) {
  if (tasks <= 0) return;
  const int all = crew_threads();
  const int team = std::min({threads >= 1 ? threads : crew_team(), all, tasks});
  if (team <= 1 || omp_in_parallel()) {
    for (int k = 0; k < tasks; k++) task(context, k);
    return;
  }
  the_crew().run(tasks, task, context, all, team);
}

void crew_honour_cores(bool on) { honour_cores.store(on); }

}  // namespace pluvo
