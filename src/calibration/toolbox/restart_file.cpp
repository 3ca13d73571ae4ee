// Restart and stop files. Reals are written with 17 significant digits so that every double,
// however small, reads back equal.
#include "calibration/toolbox/restart_file.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "calibration/file_clash.hpp"
#include "common/text_numbers.hpp"

namespace pluvo::toolbox {

// Keeps an estimation resumable and lets a user stop it. The snapshot is a bare run of values
// without labels or counts of rows, so write_restart_file and read_restart_file must go through
// the same items in the same order, and a change to one needs the matching change in the other.
// The missing sizes come from the control record, which therefore has to be filled, with the same
// observations, prior items and adjustable parameters, before a restart is read.
// FilesNamesForWrite supplies the snapshot's path, while check_stop_file works apart from all this
// on pest.stp.
int FilesNamesForWrite(char** argv, toolbox_output_names& names) {
  std::string control = argv && argv[2] ? argv[2] : "";
  // The case is the control file's name without its extension; a leading "./" names no folder.
  while (control.rfind("./", 0) == 0 || control.rfind(".\\", 0) == 0) control.erase(0, 2);
  const size_t folder_end = control.find_last_of("/\\");
  // The dot is looked for after the last separator, so a dotted folder is kept whole:
  // "runs.v2/case.pst" gives "runs.v2/case". Without a dot, npos makes substr take the entire
  // name.
  const size_t dot = control.find('.', folder_end == std::string::npos ? 0 : folder_end + 1);
  names.case_name = control.substr(0, dot);
  names.rec = names.case_name + ".rec";
  names.sen = names.case_name + ".sen";
  names.mtt = names.case_name + ".mtt";
  names.par = names.case_name + ".par";
  names.rst = names.case_name + ".rst";
  return 0;
}

namespace {

// Gives the column count of both sensitivity matrices. Writer and reader both derive it here, so a
// parameter whose adjustable state changed between the two would shift every item after the
// matrices.
int adjustable_count(const toolbox_control& c) {
  int n = 0;
  for (int k = 1; k <= c.npar; ++k) n += is_adjustable(c.parameters[size_t(k)]);
  return n;
}

void put_real(std::FILE* f, double v, const char* end = "\n") { std::fprintf(f, "%.17g%s", v, end); }

// Items read back in the order written; any short or bad item ends the restart.
class restart_reader {
 public:
  // Both arguments are kept by reference, so the stream and the name must outlive the reader.
  restart_reader(std::istream& in, const std::string& name) : in_(in), name_(name) {}
  // Parsing into 64 bits first lets a value such as 3000000000 be refused by the range test
  // instead of wrapping into an int.
  int integer() {
    long long v = 0;
    const std::string t = token();
    if (!read_whole_int64(t.data(), t.data() + t.size(), v) || v < INT_MIN || v > INT_MAX) fail();
    return static_cast<int>(v);
  }
  double real() {
    const std::string t = token();
    double v = 0.0;
    if (t.empty() || !read_whole_real(t.data(), t.data() + t.size(), v)) fail();
    return v;
  }
  // Ending the process here means that no caller goes on with a state that is half restored.
  [[noreturn]] void fail() const {
    std::printf("\n\nError reading the restart file %s: it ends early or holds a bad value.\n\n",
                name_.c_str());
    end_process(1);
  }

 private:
  // Extraction skips blanks, tabs and line ends alike, so the layout of the file carries no
  // meaning; the position of an item does.
  std::string token() {
    std::string t;
    if (!(in_ >> t)) fail();
    return t;
  }
  std::istream& in_;
  const std::string& name_;
};

}  // namespace

int write_restart_file(const restart_state& s, const toolbox_control& c,
                       const toolbox_output_names& names) {
  // The old snapshot goes first: if the new one cannot be created, a later restart finds no file
  // instead of one from an earlier iteration.
  remove_toolbox_file(names.rst);
  toolbox_output file;
  if (!file.open(names.rst, "w")) {
    std::printf("Error: cannot create the restart file %s; the estimation goes on without it.\n",
                names.rst.c_str());
    // Failure to create the file is reported as 0 too, because the estimation can continue without
    // a snapshot.
    return 0;
  }
  std::FILE* f = file.get();
  const int n_adj = adjustable_count(c);
  const int rows = c.nobs + c.nprior;
  std::fprintf(f, "%d\n", c.method);
  std::fprintf(f, "%d\n", c.full_update);
  put_real(f, c.full_update_threshold);
  std::fprintf(f, "%d\n", c.cyclic_columns);
  put_real(f, c.phi_ratio);
  for (const matrix_cal* j : {&s.jacobian, &s.jacobian_2}) {
    for (int r = 1; r <= rows; ++r) {
      for (int p = 1; p <= n_adj; ++p) put_real(f, (*j)[r][p], "\t");
      std::fputs("\n", f);
    }
  }
  // The iteration number must come before the phi history, since the reader takes the history's
  // length from it.
  std::fprintf(f, "%d\n", s.iteration);
  put_real(f, s.phi);
  put_real(f, s.previous_phi);
  for (int k = 1; k <= s.iteration; ++k) put_real(f, s.iteration_phi[size_t(k)]);
  for (int k = 1; k <= c.npar; ++k) put_real(f, s.best_parameters[size_t(k)]);
  for (int k = 1; k <= c.nobs; ++k) put_real(f, s.best_simulated[size_t(k)]);
  put_real(f, s.lowest_phi);
  std::fprintf(f, "%d\n", s.lowest_reference);
  std::fprintf(f, "%d\n", s.three_point);
  // Slots 0 and 1 of the simulated values are stored; slot 2 is not part of the snapshot.
  for (int k = 1; k <= c.nobs; ++k) put_real(f, c.observations[size_t(k)].simulated[0]);
  for (int k = 1; k <= c.nobs; ++k) put_real(f, c.observations[size_t(k)].simulated[1]);
  for (int k = 1; k <= c.npar; ++k) put_real(f, c.parameters[size_t(k)].value);
  for (int k = 1; k <= c.nobsgp; ++k) put_real(f, c.observation_groups[size_t(k)].contribution);
  put_real(f, c.rlambda1);
  put_real(f, s.largest_relative_change);
  std::fprintf(f, "%d\n", s.small_change_count);
  put_real(f, s.last_relative_change);
  for (int k = 1; k <= n_adj; ++k) put_real(f, s.start_values[size_t(k)]);
  std::fprintf(f, "%d\n", s.model_calls);
  std::fprintf(f, "%d\n", s.cyclic_position);
  file.close();
  return 0;
}

int read_restart_file(restart_state& s, toolbox_control& c, const toolbox_output_names& names) {
  std::string body;
  if (!read_toolbox_file(names.rst, body)) {
    std::printf("\n\nError opening the restart file.\n");
    std::printf("Possibly previous run was not halted prematurely.\n\n");
    end_process(1);
  }
  std::istringstream in(body);
  restart_reader r(in, names.rst);
  const int n_adj = adjustable_count(c);
  const int rows = c.nobs + c.nprior;
  c.method = r.integer();
  c.full_update = r.integer();
  c.full_update_threshold = r.real();
  c.cyclic_columns = r.integer();
  c.phi_ratio = r.real();
  s.jacobian = matrix_cal(1, rows, 1, n_adj);
  s.jacobian_2 = matrix_cal(1, rows, 1, n_adj);
  for (matrix_cal* j : {&s.jacobian, &s.jacobian_2})
    for (int row = 1; row <= rows; ++row)
      for (int p = 1; p <= n_adj; ++p) (*j)[row][p] = r.real();
  s.iteration = r.integer();
  s.phi = r.real();
  s.previous_phi = r.real();
  // This replaces the ratio read earlier with the quotient of the two phis. The earlier read must
  // stay all the same, as it moves the reader past that item.
  c.phi_ratio = s.phi / s.previous_phi;
  // Each phi of the history takes at least two characters: a longer history is a damaged file.
  if (s.iteration < 0 || static_cast<std::size_t>(s.iteration) > body.size()) r.fail();
  // One element more than the count, because the history is indexed from 1 and element 0 is
  // unused; the vectors below follow the same rule.
  s.iteration_phi.assign(static_cast<std::size_t>(s.iteration) + 1, 0.0);
  for (int k = 1; k <= s.iteration; ++k) s.iteration_phi[size_t(k)] = r.real();
  s.best_parameters.assign(static_cast<std::size_t>(c.npar) + 1, 0.0);
  for (int k = 1; k <= c.npar; ++k) s.best_parameters[size_t(k)] = r.real();
  s.best_simulated.assign(static_cast<std::size_t>(c.nobs) + 1, 0.0);
  for (int k = 1; k <= c.nobs; ++k) s.best_simulated[size_t(k)] = r.real();
  s.lowest_phi = r.real();
  s.lowest_reference = r.integer();
  s.three_point = r.integer();
  for (int k = 1; k <= c.nobs; ++k) c.observations[size_t(k)].simulated[0] = r.real();
  for (int k = 1; k <= c.nobs; ++k) c.observations[size_t(k)].simulated[1] = r.real();
  for (int k = 1; k <= c.npar; ++k) c.parameters[size_t(k)].value = r.real();
  for (int k = 1; k <= c.nobsgp; ++k) c.observation_groups[size_t(k)].contribution = r.real();
  c.rlambda1 = r.real();
  s.largest_relative_change = r.real();
  s.small_change_count = r.integer();
  s.last_relative_change = r.real();
  // Sized by the adjustable parameters, unlike best_parameters, which covers all of them.
  s.start_values.assign(static_cast<std::size_t>(n_adj) + 1, 0.0);
  for (int k = 1; k <= n_adj; ++k) s.start_values[size_t(k)] = r.real();
  s.model_calls = r.integer();
  s.cyclic_position = r.integer();
  return 0;
}

int check_stop_file() {
  std::string text;
  if (!read_removable_toolbox_file("pest.stp", text)) return 0;
  // The file's first word read whole; anything else asks nothing.
  int value = 999;
  // For a blank file both searches give npos, and min turns both bounds into the text's size: an
  // empty range inside the buffer.
  const std::size_t from = std::min(text.find_first_not_of(" \t\r\n"), text.size());
  const std::size_t to = std::min(text.find_first_of(" \t\r\n", from), text.size());
  if (!read_whole_int(text.data() + from, text.data() + to, value)) value = 999;
  // Cases 1 to 3 need no break because end_process does not return. They leave the file in place,
  // and open_toolbox_session removes it at a later start.
  switch (value) {
    case 1:
      end_process(0);
    case 2:
      std::printf("\n\nThe toolbox does not currently support\n");
      std::printf("ceasing execution with a full parameter statistics printout.\n\n");
      end_process(0);
    case 3:
      std::printf("\n\nThe toolbox does not currently support pausing execution.\n\n");
      end_process(0);
    default:
      // An unknown request is deleted so that it is not read again at the next poll.
      remove_toolbox_file("pest.stp");
      return 0;
  }
}

}  // namespace pluvo::toolbox
