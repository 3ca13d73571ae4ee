#pragma once
// What the three global modes (-ms, -mlsl, -tr) share around their local searches: the screen
// text without a control file, the prediction refusal of the ms2 modes, a parameter as the records
// show it, the current point and the objective of the last evaluation, the record block of a
// local search, and the files and session that close themselves on every way out.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "calibration/toolbox/control_file.hpp"
#include "calibration/toolbox/session.hpp"

namespace pluvo::toolbox {

// The records' value of an evaluation that failed.
constexpr double failed_objective = -999.999;

// The most samples, searches or iterations a global mode's input may ask for.
constexpr long global_count_limit = 100000;

// A count read from a mode's input file, checked before anything is sized by it; false, with a
// message naming the file, the value and the limits, when it lies outside low..high.
bool count_in_range(const char* file, const char* what, long value, long low, long high);
// The same for a real setting: true when low <= value <= high (NaN fails), else false after
// "Error: file: what is value; it must lie between low and high".
bool real_in_range(const char* file, const char* what, double value, double low, double high);

// One setting of a global mode's input file and where it goes: a word of up to 15 characters (the
// seed mode), the seed, a whole number or a number.
struct mode_setting {
  const char* name;  // as the message names it: "The seed"
  char* word = nullptr;
  unsigned* seed = nullptr;
  int* whole = nullptr;
  double* real = nullptr;
};

// Reads the settings in order, one blank-separated word each, each number read whole ("12x" and a
// word are no number; nan and inf are left to the settings' ranges): 1 when all were read, 0 when
// the file ended first, -1 after a message naming the setting, the line, the file and the text.
int read_mode_settings(std::FILE* f, const char* file, mode_setting* settings, int count);

// Reads up to limit seeds of an earlier sampling (RandomNumberSeeds.prn, f null when it did not
// open), each read whole: false after a message naming the seed, the line and the text when one is
// no whole number, where it would have ended the seeds early.
bool read_seed_file(std::FILE* f, long limit, std::vector<int32_t>& stored);

// The table of points a global mode keeps: (NOPTMAX + 1) x searches columns of NPAR values. False,
// with a message, when it would take more room than a calibration may.
bool trajectory_fits(const toolbox_control& c, long searches, const char* file);

// The screen lines that name a global mode's method (in its long and short name) and its local
// search.
void announce_global_mode(const char* method, const char* short_name);

// The screen lines before a mode's seeds are drawn or read.
void announce_seed_choice();

// Prints the lines for a missing control file; the mode ends with status 1.
int no_command_line_arguments();

// The prediction refusal lines of the -mlsl and -tr modes.
extern const char* const ms2_prediction_lines[];

// A stored value as the records show it: log parameters untransformed.
double shown(const toolbox_parameter& p, double stored);

// Every parameter's current value, 1-based.
std::vector<double> current_point(const toolbox_control& c);

// Total (entry 0) and group contributions of the last evaluation; a failed one carries the marker.
std::vector<double> objectives_of(const toolbox_control& c, bool failed);

// How a global mode's record shows its numbers: fixed decimals, or exponent form.
enum class record_numbers { fixed, exponent };

// The record block of one local search: each adjustable parameter and each objective function
// (total, then the groups) at its start and its end.
void write_search_results(std::FILE* rec, const toolbox_control& c, const std::vector<double>& start_point,
                          const std::vector<double>& start_objectives, const std::vector<double>& end_objectives,
                          record_numbers form);

// Prints the stop of a global mode none of whose local searches succeeded: a failed search ends
// with no estimate, so there is no best result to report. The mode ends with status 1.
int no_successful_search(const char* mode, int searches);

// The end of a global search: the best point into the ".par" file, and the model run one last
// time with it, so that its output files and values.in are those of the answer. The run's status.
int finish_at_best_point(toolbox_control& c, toolbox_session& s, const std::vector<double>& best, char** argv);

// The run counts that follow a search's block ("CT run" or "Local Search").
void write_search_runs(std::FILE* rec, const char* search, int runs, int model_calls);

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// A file a mode reads, closed on every way out of it (the files it writes are toolbox_outputs).
using mode_file = std::unique_ptr<std::FILE, file_closer>;

// The session of a global mode, closed on every way out of it.
class session_guard {
 public:
  session_guard(toolbox_control& c, toolbox_session& s) : c_(c), s_(s) {}
  ~session_guard() { close_toolbox_session(c_, s_); }
  session_guard(const session_guard&) = delete;
  session_guard& operator=(const session_guard&) = delete;

 private:
  toolbox_control& c_;
  toolbox_session& s_;
};

}  // namespace pluvo::toolbox
