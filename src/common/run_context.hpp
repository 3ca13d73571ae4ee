#pragma once
// What a run is handed by whoever starts it: the replacement pairs with their values, the line
// of the value file, and the run number of the "%04d_" output prefix. The single run, the batch
// loop and each calibration driver make their own and hand it to every run they start; a test
// makes a fresh one, so nothing is left over from the run before.
#include <cstdint>
#include <vector>

#include "common/replace_params.hpp"

namespace pluvo {

struct run_context {
  std::vector<replace_pair> replace_pair_list;  // in the order of the pair file
  bool replace_pairs_active = false;            // keys are substituted in input lines
  int32_t replace_count = 0;                    // substitutions since the last listing
  int run_index = 0;                            // batch run index: selects the replacement value line
  int run_number = 0;                           // run number of the "%04d_" output prefix
  int run_number_prefix_on = 0;                 // switch for that prefix
  int run_count = 1;                            // runs of the batch, numbered 0 to run_count - 1
  // Set by whoever starts the run when it owns what the project's replacement cards would set: a
  // calibration its pairs and their values, a batch each run's line of the value file.
  bool pairs_from_caller = false;
  bool line_from_caller = false;
  // Set by the run: refused before its time loop began, with no replacement value read into its
  // input by then, so that every run of a batch reads the same input up to the same fault.
  bool refused_on_shared_input = false;
  // Set when the run's own line of the value file was refused (shorter than the pair file): no
  // other run of the batch reads that line.
  bool value_line_refused = false;
};

// The context of the run under way, which the line readers and the file opener consult; outside
// every binding, the process's own (no pairs and no prefix unless a caller sets them).
run_context& current_run_context();

// Makes context the current one for the life of the binding, and the one before current again
// afterwards. A run binds the context it was handed; a calibration driver binds its own for its
// whole search, so that its own files carry the prefix its runs turned on.
class run_context_binding {
 public:
  explicit run_context_binding(run_context& context);
  ~run_context_binding();
  run_context_binding(const run_context_binding&) = delete;
  run_context_binding& operator=(const run_context_binding&) = delete;

 private:
  run_context* previous_;
};

}  // namespace pluvo
