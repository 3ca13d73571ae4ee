#pragma once
// The crew: worker threads that live as long as the process and take the fixed tasks of one
// loop at a time, with the calling thread as one of them.
//
// Why not a thread team per loop: waking a team's sleeping workers goes through the kernel
// (about 0.1 ms on this kind of machine per start and per barrier when the workers sleep at
// once), more than a loop over some ten thousand cells costs, and a grid of that size runs
// thousands of such loops a run. The crew's workers keep watching for work for a short while
// after a loop (crew_spin_us) and only then sleep, so the loops of one step, and of steps that
// follow one another closely, find them awake; a crew that sleeps costs nothing.
//
// Why tasks are claimed rather than handed out: each thread, the calling one included, takes
// the tasks of its own share first (the same cells loop after loop, so they stay in its core's
// cache) and then what is left in the others' shares, so a worker that the scheduler has not
// run (a loaded machine) holds up nothing but a task it has already begun. The tasks are fixed
// pieces of the work and each writes only its own data, so the results do not depend on which
// thread ran them. A calling thread left waiting for a task another thread began watches
// briefly too, then sleeps until the last task is told done: on a machine with more threads than
// cores it leaves its core to the thread it waits for.
#include <cstdint>
#include <type_traits>

namespace pluvo {

// How long an idle worker watches for the next loop before it sleeps, and a calling thread for
// the tasks others began before it sleeps, in microseconds. Short: on a machine with more
// threads than cores a watching thread holds a core (and its share of the session's time) that
// the thread with the work needs; the loops of one step still come closer together than this.
constexpr int crew_spin_us = 20;

// Runs task(k) for k = 0..tasks-1 on the crew and the calling thread and returns when every
// task is done. Without a crew (one thread, or a call made from inside a crew task or an
// OpenMP team, or while another thread's loop holds the crew) the calling thread runs them all,
// in order.
// threads: how many threads take part, the calling one included (at most crew_threads(); 0 or
// less: crew_team()).
void crew_run(int tasks, void (*task)(void* context, int k), void* context, int threads = 0);

template <typename Task>
void crew_for(int tasks, Task&& task, int threads = 0) {
  crew_run(
      tasks, [](void* context, int k) { (*static_cast<std::remove_reference_t<Task>*>(context))(k); },
      const_cast<void*>(static_cast<const void*>(&task)), threads);
}

// The threads a loop runs on: the program's thread count (NUM_THREADS, else OMP_NUM_THREADS,
// else the processors), cut to the cores the process may run on (common/cpu_cores.hpp); at
// least 1. The rest of the machine's load does not count.
int crew_threads();

// The threads worth calling for a loop now: crew_threads(), cut to the threads that came to
// take tasks of the last loops (on a machine whose cores are taken by other programs, the
// workers the scheduler leaves waiting cost a loop more than they give it). Loops given no
// team run on it.
int crew_team();

// Whether crew_threads() is cut to the cores the process may run on, and crew_team() to the
// workers that come (on by default). The results never depend on the team; the tests turn it
// off so that their teams of every size are whole on any machine.
void crew_honour_cores(bool on);

}  // namespace pluvo
