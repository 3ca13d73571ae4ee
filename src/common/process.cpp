#include "common/process.hpp"

#include <omp.h>

namespace pluvo {


// Read, never forced: the OpenMP runtime has taken OMP_NUM_THREADS when it is set, and the
// processor count otherwise, before any of this program's code runs.
int thread_count = omp_get_max_threads();
int process_index = 0;
int parallel_run_count = 1;
bool web_mode = false;
bool quiet_console = false;
row_decomposition_record row_decomposition;

void set_thread_count(int n) {
  if (n < 1) return;
  thread_count = n;
  omp_set_num_threads(n);
}

}  // namespace pluvo
