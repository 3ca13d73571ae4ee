#include "common/crew.hpp"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
constexpr int most_tasks_a_round = 0xffff;  // the claim word holds 16 bits of task numbers

class crew {
 public:
  ~crew() { resize(0); }

  void run(int tasks, void (*task)(void*, int), void* context, int threads) {
    std::unique_lock<std::mutex> lock(hold_, std::try_to_lock);
    if (!lock.owns_lock()) {  // another thread's loop holds the crew
      for (int k = 0; k < tasks; k++) task(context, k);
      return;
    }
    resize(size_t(threads - 1));
    inside_crew = true;
    // An OpenMP loop inside a task runs on the thread that met it, never as a team of its own.
    const int team = omp_get_max_threads();
    omp_set_num_threads(1);
    for (int base = 0; base < tasks; base += most_tasks_a_round) {
      const int count = std::min(most_tasks_a_round, tasks - base);
      const uint32_t generation = post(count, base, task, context);
      take_tasks(generation);
      wait_for(count);
    }
    omp_set_num_threads(team);
    inside_crew = false;
  }

 private:
  uint32_t post(int count, int base, void (*task)(void*, int), void* context) {
    const uint32_t generation = ++generation_;
    task_ = task;
    context_ = context;
    base_ = base;
    done_.store(0, std::memory_order_relaxed);
    claim_.store(uint64_t(generation) << 32 | uint64_t(count) << 16, std::memory_order_release);
    posted_.store(generation);
    if (sleepers_.load() > 0) posted_.notify_all();
    return generation;
  }

  // Claims and runs tasks of the loop posted as generation until none is left. A claim names
  // the generation, so a worker that looks late never takes a task of a later loop; the task's
  // function and data are read only after a claim, when the loop cannot end before it is done.
  void take_tasks(uint32_t generation) {
    uint64_t v = claim_.load(std::memory_order_acquire);
    for (;;) {
      if (uint32_t(v >> 32) != generation) return;
      const int count = int(v >> 16 & 0xffff), next = int(v & 0xffff);
      if (next >= count) return;
      if (!claim_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      task_(context_, base_ + next);
      done_.fetch_add(1, std::memory_order_release);
      v = claim_.load(std::memory_order_acquire);
    }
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

  void work(uint32_t seen) {
    inside_crew = true;
    omp_set_num_threads(1);
    for (;;) {
      uint32_t now = posted_.load(std::memory_order_acquire);
      if (now == seen) {
        const auto start = clock_type::now();
        for (int i = 1; (now = posted_.load(std::memory_order_acquire)) == seen; i++) {
          relax();
          if (i % 64 == 0 && clock_type::now() - start > spin_time) break;
        }
        if (now == seen) {
          sleepers_.fetch_add(1);
          while ((now = posted_.load()) == seen) posted_.wait(seen);
          sleepers_.fetch_sub(1);
        }
      }
      if (stop_.load()) return;
      seen = now;
      take_tasks(now);
    }
  }

  void resize(size_t workers) {
    if (workers_.size() == workers) return;
    if (!workers_.empty()) {
      stop_.store(true);
      posted_.store(++generation_);
      posted_.notify_all();
      for (std::thread& t : workers_) t.join();
      workers_.clear();
      stop_.store(false);
    }
    const uint32_t seen = posted_.load();
    for (size_t w = 0; w < workers; w++) workers_.emplace_back([this, seen] { work(seen); });
  }

  std::mutex hold_;  // one loop at a time
  std::vector<std::thread> workers_;
  std::atomic<uint64_t> claim_{0};    // generation << 32 | tasks << 16 | next task
  std::atomic<uint32_t> posted_{0};   // the generation last posted; idle workers wait on it
  std::atomic<int> sleepers_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  void (*task_)(void*, int) = nullptr;
  void* context_ = nullptr;
  int base_ = 0;
  uint32_t generation_ = 0;  // written by the thread that holds the crew
};

crew& the_crew() {
  static crew c;
  return c;
}

}  // namespace

int crew_threads() { return inside_crew ? 1 : std::max(1, omp_get_max_threads()); }

void crew_run(int tasks, void (*task)(void* context, int k), void* context) {
  if (tasks <= 0) return;
  const int threads = std::min(crew_threads(), tasks);
  if (threads <= 1 || omp_in_parallel()) {
    for (int k = 0; k < tasks; k++) task(context, k);
    return;
  }
  the_crew().run(tasks, task, context, crew_threads());
}

}  // namespace pluvo
