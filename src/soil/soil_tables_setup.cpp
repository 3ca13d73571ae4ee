// The soil family's set-up of its soil tables: the three-layer Green and Ampt soil and the
// Richards columns, read from the mapping table or the SOIL_LAYER_INPUT_FILE through input's
// readers.
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "input/mapping_tables.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"
#include "soil/soil_phases.hpp"
#include "soil/soil_setup.hpp"

namespace pluvo {

namespace {

constexpr int layer_moisture_col = 10;  // initial moisture of layers 1..3 at 10, 11, 12

// Text passes as an argument of "%s", so a percent sign in it prints as it stands; without console
// echo the call does nothing.
void say(const model_state& m, const char* text) {
  if (echo_on_console(m)) message_out("%s", text);
}

// Gives every column the same number of nodes and sets every value to 0, so anything written to
// these matrices earlier is lost. The last four are sized only for retention scheme 2; code
// running under scheme 1 must not index them.
void allocate_richards_arrays(model_state& m, int n, int nodes) {
  node_matrix<double>* matrices[] = {&m.PHEAD, &m.KHEAD, &m.THETA,  &m.WATCAP, &m.WATFLUX, &m.SOURCE,
                                     &m.DZ,    &m.KS,    &m.THETAS, &m.THETAR, &m.THETAWP, &m.THETAFC,
                                     &m.LAM,   &m.BP,    &m.thehac, &m.BChc};
  for (node_matrix<double>* a : matrices) a->assign(n, nodes, 0.0);
  if (m.richards_c_option == 2)
    for (node_matrix<double>* a : {&m.AHAV, &m.BHAV, &m.ALPHA, &m.BETA}) a->assign(n, nodes, 0.0);
}

// Root depths already present are kept whole. Otherwise each cell gets the soil-moisture depth in
// metres, capped by its vegetation value in long-term Penman runs: with 40 cm of soil, a value of
// 1.2 gives 0.4 and 0.25 stays 0.25. The size test keeps a missing or short vegetation map from
// being indexed.
void set_root_depths(model_state& m, int n) {
  if (!m.root_depth.empty()) return;
  m.root_depth.assign(size_t(n) + 1, 0.0);
  const double depth = m.soil_moist_depth_cm / 100.0;
  const bool by_vegetation = m.long_term && m.et_calc_penman_on && m.veg.size() == size_t(n) + 1;
  for (int i = 1; i <= n; ++i) m.root_depth[i] = by_vegetation ? std::min(m.veg[i], depth) : depth;
}

}  // namespace

void read_layered_soil(model_state& m) {
  if (!method_keeps(m).layered_soil) return;
  const int n = m.cell_count;
  std::string source;
  if (table_present(m, map_table::multi_layer_soil)) {
    source = m.mapping_table_file;
    std::string problem;
    const int soils = read_multilayer_ga_table(
        m, [&m, &problem](checked_file& f) { return read_multilayer_soil_table(f, m, problem); }, &problem);
    // Every failure below one soil has stopped the run with its message.
    if (soils < 1) return;
  } else {
    source = m.soil_type_map_file;
    if (!read_soil_type_map(m)) return;
    // The table reader yields no count, so the 0 is only a filler; failure shows in the
    // run_must_end test that follows.
    read_soil_layer_input_file(m, [&m](checked_file& f) {
      read_layered_soil_table(f, m);
      return 0;
    });
    if (run_must_end()) return;
  }
  // This check has to come before the loop, which indexes the table by each cell's class without
  // testing it again.
  if (!soil_classes_in_table(m, source)) return;
  ensure_cells(m.surface_moisture, n);
  ensure_cells(m.THETA_ML, n);
  for (int i = 1; i <= n; ++i) {
    const double* v = m.layered_soil_table[size_t(m.soiltype[i])].values;
    m.surface_moisture[i] = v[layer_moisture_col];
    for (int l = 1; l <= 3; ++l) m.THETA_ML[i][l] = v[layer_moisture_col + l - 1];
  }
}

// The table is read first because its node count sizes the matrices; the columns start only after
// that, since the allocation would zero their state.
void setup_richards_soil_columns(model_state& m, const richards_column_readers& readers) {
  if (!method_keeps(m).node_columns) return;
  const int n = m.cell_count;
  ensure_cells(m.numcells, n);
  say(m, "Reading Soil Table");
  const int scheme = m.richards_c_option;
  if (scheme != 1 && scheme != 2) {
    stop_run("\nError: Richards infiltration needs the retention model RICHARDS_C_OPTION brooks or havercamp; "
             "the option is %d\n", scheme);
    return;
  }
  int nodes = 0;
  const bool from_file = m.soil_layer_table_fp.is_open();
  const soil_block_reader reader = [&m, &readers, scheme](checked_file& f) { return readers.read_table(f, scheme, m); };
  if (from_file) {
    // The plain soil table names classes; the soil type map gives each cell its class.
    if (m.soil_type_fp.is_open() && !read_soil_type_map(m)) return;
    nodes = read_soil_layer_input_file(m, reader);
  } else {
    nodes = read_layered_soil_map_table(m, scheme, reader);
  }
  // Tested ahead of the node count, so a read that already failed does not also raise the message
  // about missing nodes.
  if (error_state.error_terminate) return;
  if (!soil_classes_in_table(m, from_file ? m.soil_layer_input_file : m.mapping_table_file)) return;
  if (nodes < 1) {
    stop_run("\nError: the Richards soil table gave the soil columns no nodes\n");
    return;
  }
  m.richards_nnodes = nodes;
  std::fputs("   Done\n", stdout);
  allocate_richards_arrays(m, n, nodes);
  set_root_depths(m, n);
  ensure_cells(m.dtr, n);
  ensure_cells(m.yes_exfil, n);
  ensure_cells(m.surface_moisture, n);
  say(m, "Initialize Richards Params");
  readers.start_columns(m);
  if (error_state.error_terminate) return;
  for (int i = 1; i <= n; ++i) {
    // Seconds to hours: a 60 s step gives 0.01667.
    m.dtr[i] = m.time_step / 3600.0;
    // Node 1 is the top of the column and holds its moisture only once start_columns has run.
    m.surface_moisture[i] = m.THETA[i][1];
  }
  say(m, "   Done\n");
}

// The overload for a normal run, passing the family's own table reader and column start.
void setup_richards_soil_columns(model_state& m) {
  setup_richards_soil_columns(m, {read_richards_soil_table, init_richards_soil_columns});
}

// An infiltration method may leave this hook empty, and then nothing happens; the method itself
// must already be chosen, as its pointer is not tested.
void set_up_soil_profile(model_state& m) {
  if (m.infiltration->set_up_profile) m.infiltration->set_up_profile(m);
}

}  // namespace pluvo
