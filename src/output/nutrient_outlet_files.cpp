// The nutrient outputs in the style of hydrographs.
#include <cstdio>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

bool open_total(checked_file& f, int flag, const std::string& name, const char* kind) {
  // An output that is switched off counts as success, so the caller goes on to the next file.
  if (!flag || checked_file_open(f, name.c_str(), 'w')) return true;
  set_error(4, kind, name);
  return false;
}

bool open_nutrient_output(checked_file& f, const std::string& name, int k, const char* what) {
  if (checked_file_open(f, name.c_str(), 'w')) return true;
  char text[2600];
  // The name is cut at 2047 characters to leave room in the buffer for the fixed words.
  std::snprintf(text, sizeof text,
                "Error opening nutrient %s output file (hydrograph style )\nfor the %s hydrograph file. \n"
                "Given filename: %.2047s\n",
                what, tvx_water_constituent_names[k], name.c_str());
  write_log_message(log_stream(), text);
  set_error(4, std::string("nutrient ") + what, name);
  return false;
}

}  // namespace

void open_tvx_hydrograph_outputs(model_state& m) {
  // The chain stops at the first failure, so later files are not tried and those already opened
  // stay open.
  if (!open_total(m.total_chan_n_fp, m.total_chan_n_flag, m.total_chan_n_file, "output total channel nitrogen") ||
      !open_total(m.total_chan_kn_fp, m.total_chan_kn_flag, m.total_chan_kn_file,
                  "output total channel Kjeldahl nitrogen") ||
      !open_total(m.total_chan_p_fp, m.total_chan_p_flag, m.total_chan_p_file, "output total channel phosphorus"))
    return;
  // The three totals are opened before this test because they depend only on their own flags.
  if (!m.tvx_state) return;
  for (int k = 0; k < 9; ++k) {
    const tvx_output_entry& out = m.tvx_state->out_hyd[k];
    // write_tvx_hydrograph_step makes the same test for exactly 1, so the two must change
    // together.
    if (out.flag != 1) continue;
    // An entry named "a" gives "a.conc" and "a.mass"; if the first fails, the second is not tried.
    if (!open_nutrient_output(m.tvx_hyd_conc_fp[k], out.file + ".conc", k, "concentration") ||
        !open_nutrient_output(m.tvx_hyd_mass_fp[k], out.file + ".mass", k, "mass"))
      return;
  }
}

}  // namespace pluvo
