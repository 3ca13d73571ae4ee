#pragma once
// Calibration and estimation drivers selected on the command line, and the evaluation they share.
#include <string>
#include <vector>

#include "calibration/model_run.hpp"
#include "calibration/objectives.hpp"
#include "calibration/random_generators.hpp"
#include "common/checked_file.hpp"
#include "common/process.hpp"
#include "common/run_context.hpp"

namespace pluvo {

// The calibration modes, each making its model runs with the run it is handed. The SCE-UA
// search (-c) and the Monte Carlo sampler (-m): 1 when the runs were made, else 0.
int run_sce_calibration(row_decomposition_record& rows, const char* file, model_run_function run);
int run_monte_carlo(row_decomposition_record& rows, int count, const char* file, model_run_function run);
int slm_vyn_main(int argc, char** argv, model_run_function run);
int multistart_main(int argc, char** argv, model_run_function run);
int trajectory_repulsion_main(int argc, char** argv, model_run_function run);
int mlsl_main(int argc, char** argv, model_run_function run);

// The model-run callback of both drivers: the cost of parameters x[1..n], with the driver's model
// run in the driver's context.
using calibration_callback = double (*)(model_run_function run, run_context& context, const char* pair_file,
                                        const char* project_file, const double* x, objective_record& record,
                                        int n, const char* mode_name);

// x[1..n] into the replacement pairs of pair_file in list order, one run of the model with a
// results record, and its score (evaluate_objectives). A pair file that load_calibration_pairs
// refuses, or no run function, makes no run and gives the bad-data cost. The run numbers its files with the process index
// from then on: the context keeps the prefix on for the driver's own files too.
double calibration_objective(model_run_function run, run_context& context, const char* pair_file,
                             const char* project_file, const double* x, objective_record& record, int n,
                             const char* mode_name);

// A failed evaluation (no run, a run stopped on an error, nothing to score) costs the bad-data
// value; the drivers never keep such a cost as their best.
bool evaluation_failed(double cost);

// True, after saying so, once SIGINT or SIGTERM has stopped the calibration mode (-c, -m, -s)
// after the given number of model runs, the cut one included: that run counts as failed, and the
// mode starts no further run and keeps as its best only a run that ran to its end.
bool calibration_stopped_by_signal(const char* mode, int runs);

// Reads the calibration observation file into record. -1, with a message naming the file, when
// it cannot be opened or read, or when it weights no comparison (error 135 then): without
// observations to compare no run can be scored, so the drivers stop before their first run.
int load_calibration_observations(objective_record& record, const std::string& file_name);

// Reads pair_file anew into the context and gives its pairs x[1], x[2], ... (rounded for integer
// formats), with substitution switched on. -1, with a message, when the file cannot be read, has a malformed
// line, or holds other than n pairs; the drivers call it before their first run so that such a
// file ends them.
int load_calibration_pairs(run_context& context, const char* pair_file, const double* x, int n);

// The widest text a parameter value may take where its key stands in a model input line, whose
// lines hold at most 255 characters: "%.8lf" writes 1e300 in 310.
constexpr int replaced_value_room = 100;

// True when every value between each parameter's bounds lower[k]..upper[k] (k = 1..n) is written
// by its pair of the loaded pair file (the context's list) in at most replaced_value_room
// characters; false after a message naming the pair file, the key, the bound and the width. The
// text of a real format is widest at the bound farthest from 0.
bool pair_values_fit(const run_context& context, const char* pair_file, const double* lower, const double* upper,
                     int n);

// Monte Carlo sampler: parameters drawn uniformly between bounds, each set scored by the
// model-run callback, the smallest absolute cost kept. The sensitivity mode runs 500 of them.
// The sampler owns the context of its runs and its draws: a second sampler starts as the first.
class montecarlo {
 public:
  montecarlo(int run_count, const char* input_file, row_decomposition_record& rows, model_run_function run);
  virtual ~montecarlo();
  montecarlo(const montecarlo&) = delete;
  montecarlo& operator=(const montecarlo&) = delete;

  virtual void read_input(const char* input_file);
  virtual void sample_parameters();
  void set_model_run(calibration_callback callback) { model_run = callback; }
  int run();
  void log_run(double cost);
  void write_best();

  int sampling_on = 0;
  int process_number = 0;
  row_decomposition_record* process_record = nullptr;
  objective_record objective;
  checked_file log_file;
  std::string input_name;  // the Monte Carlo input file
  std::string project_file;
  std::string pair_file;
  std::string observation_file;
  int run_count = 0;
  int parameter_count = 0;
  std::vector<double> lower;       // 1..n
  std::vector<double> upper;       // 1..n
  int input_ok = 0;
  int observations_ok = 0;         // set when the observation file was read
  std::vector<double> parameters;  // 0..n, entry 0 stays 0
  std::vector<double> best_parameters;
  double best_cost = 0.0;
  calibration_callback model_run = calibration_objective;
  model_run_function run_function = nullptr;  // the model run each evaluation makes
  run_context context;          // the pairs, value line and prefix of its runs and its own files
  fifteen_bit_generator draws;  // seeded from the clock
};

}  // namespace pluvo
