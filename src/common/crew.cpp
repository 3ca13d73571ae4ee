#include "common/crew.hpp"

#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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
constexpr auto spin_time = std::chrono::microseconds(crew_spin_us);
// A participant's share of a loop's tasks: the generation of the loop and its next task, on a
// line of its own; and the word the participant sleeps on, so that a loop wakes the sleeping
// workers of its own team alone (a loop of two threads on a small grid wakes one, not seven).
struct alignas(64) share_cursor {
  std::atomic<uint64_t> word{0};  // generation << 32 | next task
  std::atomic<uint32_t> wake{0};  // raised to wake the participant
};

class crew {
 public:
  ~crew() { resize(0); }

  // Starts the workers of the program's thread count without a loop: a loop cut to one thread
  // still leaves the program its threads, asleep, for the loops after it.
  void start(int threads) {
    std::unique_lock<std::mutex> lock(hold_, std::try_to_lock);
    if (lock.owns_lock()) resize(size_t(threads - 1));
  }

  // The calling thread and the workers not asleep.
  int awake_threads() const {
    const uint64_t workers = team_bits(int(std::min<size_t>(workers_count_.load(std::memory_order_relaxed) + 1, 64)));
    return 1 + std::popcount(workers & ~sleeping_.load(std::memory_order_relaxed));
  }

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
    if (finished) done_.fetch_add(finished, std::memory_order_release);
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

  // The calling thread waits for the tasks others began; after the spin it yields, so that on
  // a loaded machine the thread it waits for can have the core.
  void wait_for(int count) {
    const auto start = clock_type::now();
    for (int i = 1; done_.load(std::memory_order_acquire) < count; i++) {
      relax();
      if (i % 64 == 0 && clock_type::now() - start > spin_time) std::this_thread::yield();
    }
  }

  void work(uint32_t seen, int participant) {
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
    workers_count_ = workers;
    cursors_ = std::vector<share_cursor>(workers + 1);
    const uint32_t seen = posted_.load();
    for (size_t w = 0; w < workers; w++) workers_.emplace_back([this, seen, w] { work(seen, int(w) + 1); });
  }

  std::mutex hold_;  // one loop at a time
  std::vector<std::thread> workers_;
  std::atomic<size_t> workers_count_{0};
  std::vector<share_cursor> cursors_ = std::vector<share_cursor>(1);
  std::atomic<uint64_t> job_{0};      // generation << 32 | tasks
  std::atomic<int> team_{1};          // the threads of the posted loop
  std::atomic<uint32_t> posted_{0};   // the generation last posted; idle workers wait on it
  std::atomic<uint64_t> sleeping_{0};  // participant_bit of each sleeping worker
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  void (*task_)(void*, int) = nullptr;
  void* context_ = nullptr;
  uint32_t generation_ = 0;  // written by the thread that holds the crew
};

crew& the_crew() {
  static crew c;
  return c;
}

std::atomic<bool> follow_load{true};

// The cores the machine's other programs leave this one, from the kernel's count of runnable
// threads (the fourth field of /proc/loadavg) less this program's own that are running, looked at
// every few milliseconds by the thread that starts loops and smoothed over the last few looks.
// Why: with every core taken (sixteen single-threaded jobs of other sessions on eight cores), a
// team's threads only take turns with them; the thread that starts the loops then has its core
// a fraction of the time and every loop waits for a task whose thread lost its core: eight
// threads ran the 10 m V 1.45 times slower than one.
class free_cores {
 public:
  free_cores() : fd_(open("/proc/loadavg", O_RDONLY | O_CLOEXEC)) {}
  ~free_cores() {
    if (fd_ >= 0) close(fd_);
  }

  // own_running: this program's threads that are running or watching for work now.
  int cap(int team, int own_running) {
    if (fd_ < 0) return team;
    const auto now = clock_type::now();
    if (now >= next_look_) {
      next_look_ = now + look_every;
      const int running = runnable_threads();
      if (running < 0) return team;
      const double others = std::max(0, running - own_running);
      others_ = looked_ ? 0.5 * others_ + 0.5 * others : others;
      looked_ = true;
    }
    return std::clamp(cores_ - int(std::lround(others_)), 1, team);
  }

 private:
  static constexpr auto look_every = std::chrono::milliseconds(10);

  int runnable_threads() const {
    char text[128];
    const ssize_t got = pread(fd_, text, sizeof text - 1, 0);
    if (got <= 0) return -1;
    text[got] = 0;
    const char* p = text;
    for (int field = 0; field < 3 && p; field++) {
      p = std::strchr(p, ' ');
      if (p) p++;
    }
    return p ? std::atoi(p) : -1;
  }

  int fd_;
  int cores_ = std::max(1, int(std::thread::hardware_concurrency()));
  double others_ = 0.0;
  bool looked_ = false;
  clock_type::time_point next_look_{};
};

}  // namespace

int crew_threads() { return inside_crew ? 1 : std::max(1, omp_get_max_threads()); }

void crew_run(int tasks, void (*task)(void* context, int k), void* context, int threads) {
  if (tasks <= 0) return;
  const int all = crew_threads();
  const int team = crew_team(std::min({threads >= 1 ? threads : all, all, tasks}));
  if (team <= 1 || omp_in_parallel()) {
    for (int k = 0; k < tasks; k++) task(context, k);
    return;
  }
  the_crew().run(tasks, task, context, all, team);
}

int crew_team(int team) {
  if (team <= 1 || inside_crew || omp_in_parallel() || !follow_load.load(std::memory_order_relaxed)) return team;
  thread_local free_cores cores;
  const int cut = cores.cap(team, the_crew().awake_threads());
  if (cut <= 1) the_crew().start(crew_threads());
  return cut;
}

void crew_follow_machine_load(bool on) { follow_load.store(on); }

}  // namespace pluvo
