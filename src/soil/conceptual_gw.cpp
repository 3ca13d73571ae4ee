// The conceptual groundwater model: a slow and a fast store turn the watershed's infiltrated
// water into an hourly outflow for the channels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/property_readers.hpp"
#include "output/family_outputs.hpp"
#include "record/model_state.hpp"
#include "soil/flow_passes.hpp"
#include "soil/lumped_cards.hpp"
#include "soil/lumped_models.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// Card ids 1 to 7 carry a value; id 0 is the header line and has no slot.
constexpr int real_cards = 7;

// Turns a card id into its place in cgw_params: id 3 (slow_rate) gives slot 2, while the header's
// 0 and any id past 7 give -1. The cards' order and the parameter indexes therefore have to stay
// in step.
int conceptual_gw_slot(int id) { return id >= 1 && id <= real_cards ? id - 1 : -1; }

// Negative capacities, rates and contents, and an underflow share above 1, take safe values.
void replace_bad_values(std::vector<double>& p) {
  const struct { int index; double replacement; const char* warning; } negatives[] = {
      {cgw_slow_max, 10.0, "WARNING:slow_max changed!\n"},
      {cgw_fast_max, 10.0, "WARNING:fast_max changed!\n"},
      {cgw_slow_rate, 0.01, "WARNING:slow_rate changed!\n"},
      {cgw_fast_rate, 0.01, "WARNING:fast_rate changed!\n"},
      {cgw_slow_content, 0.01, "WARNING:slow_content changed!\n"},
      {cgw_fast_content, 0.01, "WARNING:fast_content changed!\n"}};
  // Only values below 0 are replaced; a capacity of exactly 0 goes on unchanged to the range check
  // that follows in read_conceptual_gw.
  for (const auto& v : negatives)
    if (p[size_t(v.index)] < 0.0) {
      p[size_t(v.index)] = v.replacement;
      std::fputs(v.warning, stderr);
      note_console_warning("Conceptual groundwater values out of range, replaced", v.warning);
    }
  if (p[cgw_underflow_percent] > 1.0) {
    p[cgw_underflow_percent] = 0.01;
    const char* const text = "WARNING:underflow_percent changed!\n";
    std::fputs(text, stderr);
    note_console_warning("Conceptual groundwater values out of range, replaced", text);
  }
}

// After the replacements: the stores hold water, and each step releases a share of a store and a
// store starts holding a share of its capacity (a rate above 1 would drain more than it holds).
constexpr const char* rate_range = "a release rate must be a share of the store from 0 to 1 per step";
constexpr const char* content_range = "a content must be a share of the store's capacity from 0 to 1";
// These limits are applied while the contents are still shares of capacity. Once
// read_conceptual_gw has turned them into depths, the 0 to 1 limit would no longer fit them.
constexpr lumped_value_range conceptual_ranges[] = {
    {cgw_slow_max, "slow_max", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {cgw_fast_max, "fast_max", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {cgw_slow_rate, "slow_rate", 0.0, 1.0, false, rate_range},
    {cgw_fast_rate, "fast_rate", 0.0, 1.0, false, rate_range},
    {cgw_slow_content, "slow_content", 0.0, 1.0, false, content_range},
    {cgw_fast_content, "fast_content", 0.0, 1.0, false, content_range},
};

// The areas of the grid rows under a grid header, for inspection.
void write_upslope_file(const model_state& m, const grid<double>& area) {
  checked_file out;
  // Without the file only the inspection copy is lost: the caller has already stored the areas per
  // cell.
  if (!open_family_output(out, "upslope.out", 'w')) {
    std::printf("Can't open debug file in produce upslope area\n");
    return;
  }
  const int rows = area.rows(), cols = area.cols();
  // The south and west edges are fixed figures, not map coordinates; north and east follow from
  // the grid's size. Ten rows of 30 m cells give north 1000300.
  write_family_output(out, "north: %f\nsouth: %f\neast:  %f\nwest:  %f\nrows:  %d\ncols:  %d\n",
                      rows * m.cell_size + 1e6, 1e6, cols * m.cell_size + 100000.0, 100000.0, rows, cols);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) write_family_output(out, "%f ", area(r, c));
    write_family_output(out, "\n");
  }
  close_family_output(out);
}

}  // namespace

// Names and ids pair up by position and the count is taken from ids alone, so a new card needs an
// entry in both arrays.
int conceptual_gw_card_id(char* line) {
  static const char* const names[] = {"pluvo_conceptual_gw", "slow_max",     "fast_max",     "slow_rate",
                                      "fast_rate",           "slow_content", "fast_content", "underflow_percent"};
  static const int ids[] = {0, 1, 2, 3, 4, 5, 6, 7};
  return lumped_card_id(line, names, ids, int(std::size(ids)), -1);
}

// Reads the cards, replaces negatives, checks the ranges and only then derives the outflow limit
// and the starting depths. A return before that leaves the contents as shares.
void read_conceptual_gw(checked_file& file, model_state& m) {
  static const lumped_card_file spec = {
      "PLUVO_CONCEPTUAL_GW",
      "have the proper header: PLUVO_CONCEPTUAL_GW \nProgram terminated in read_conceptual_gw\n",
      "Premature end-of-file in the Conceptual GW parameter input file.\n"
      "The file should contain 9 parameters.  Only %d parameters read.\n"
      "Program terminated in read_conceptual_gw.\n",
      "Duplicate cards read in Conceptual_GW parameter file.\n"
      "There should be only 8 different cards in the file\n"
      "with no duplicates.\n"
      "Program terminated in read_conceptual_gw\n",
      conceptual_gw_card_id,
      conceptual_gw_slot,
      real_cards,
      real_cards};
  auto& p = m.cgw_params;
  p.assign(cgw_param_count, 0.0);
  if (!read_lumped_card_file(file, spec, p.data())) return;
  replace_bad_values(p);
  if (!lumped_values_in_range(p.data(), conceptual_ranges, "Conceptual_GW", file, "read_conceptual_gw")) return;
  // What one step releases when both stores are full: capacities 10 and 20 with rates 0.5 and 0.01
  // give 5 + 0.2 = 5.2.
  p[cgw_max_outflow] = p[cgw_fast_max] * p[cgw_fast_rate] + p[cgw_slow_max] * p[cgw_slow_rate];
  // From here on a content is a depth, as two_store_balance_step expects: a share of 0.5 in a
  // store of 20 becomes 10.
  p[cgw_slow_content] *= p[cgw_slow_max];
  p[cgw_fast_content] *= p[cgw_fast_max];
  produce_upslope_area(m);
}

void produce_upslope_area(model_state& m) {
  grid<double> area;
  upslope_flow_passes(m.cell_number_grid, m.elevation, m.cell_size, area, nullptr);
  if (error_state.error_terminate) return;
  // Cells are numbered from 1, so slot 0 stays unused; grid squares without a positive cell number
  // are skipped below.
  m.upslope_area.assign(size_t(m.cell_count) + 1, 0.0);
  for (int r = 1; r <= m.cell_number_grid.rows(); ++r)
    for (int c = 1; c <= m.cell_number_grid.cols(); ++c)
      if (const int32_t cell = m.cell_number_grid(r, c); cell > 0) m.upslope_area[size_t(cell)] = area(r, c);
  write_upslope_file(m, area);
}

// Both stores release first and take in P afterwards, so water arriving in this step can leave in
// the next one at the earliest. P, the contents and the outflows share one unit of depth.
void two_store_balance_step(double P, std::vector<double>& p, double& slow, double& fast) {
  double& slow_content = p[cgw_slow_content];
  double& fast_content = p[cgw_fast_content];
  // The release is taken from the content before it shrinks; swapping these two lines would lose
  // water from the balance.
  fast = fast_content * p[cgw_fast_rate];
  fast_content *= 1.0 - p[cgw_fast_rate];
  slow = slow_content * p[cgw_slow_rate];
  slow_content *= 1.0 - p[cgw_slow_rate];
  if (P > 0.0) {
    const double slow_max = p[cgw_slow_max], fast_max = p[cgw_fast_max];
    // Fullness beyond 1 counts as full, so the share keeps its sign and stays within 0..P.
    const double rf = std::min(1.0, fast_content / fast_max);
    const double rs = std::min(1.0, slow_content / slow_max);
    // Weighs the split by capacity and is 1 when the stores are equal. With slow_max 20, fast_max
    // 10 and both half full, h = 0.667, room = 1 and share = 0.667, so P = 3 sends 2 to the slow
    // store and 1 to the fast one.
    const double h = 2.0 * fast_max / (slow_max + fast_max);
    const double room = 1.0 - rs + (1.0 - rf);
    // With both stores full room is 0, and the test avoids 0/0 by sending all of P to the fast
    // store. The clamp matters when fast_max is the larger: 30 against 10 gives h = 1.5, and a
    // full slow store would make the share -0.5.
    const double share = room > 0.0 ? std::clamp(1.0 - h * (1.0 - rf) / room, 0.0, 1.0) : 0.0;
    const double to_slow = share * P;
    slow_content += to_slow;
    double to_fast = P - to_slow;
    // What the slow store cannot hold goes to the fast store: P is conserved.
    if (slow_content > slow_max) {
      to_fast += slow_content - slow_max;
      slow_content = slow_max;
    }
    // The fast store has no cap here, so its content may pass fast_max; the limit on rf allows for
    // that in the next step.
    fast_content += to_fast;
  }
  p[cgw_total_outflow] = slow + fast;
}

bool conceptual_gw_balance(model_state& m) {
  if (!m.conceptual_gw_flag || !clock_due(m, m.cgw_next_time)) return false;
  m.cgw_step_count += 1;
  // The count travels in the soil companion, so a continuation that took up a count above 0 keeps
  // its carried mark.
  if (m.cgw_step_count == 1) m.cgw_infil_mark = 0.0;
  auto& p = m.cgw_params;
  // The infiltration added since the mark, averaged over the cells and turned from m to mm: a rise
  // of 2 over 100 cells gives 20 mm.
  const double P = m.cell_count > 0 ? (m.cgw_infil_depth_sum - m.cgw_infil_mark) / m.cell_count * 1000.0 : 0.0;
  double slow = 0.0, fast = 0.0;
  two_store_balance_step(P, p, slow, fast);
  const double total = p[cgw_total_outflow];
  // Millimetres an hour over square metres become m3/s: 1 mm over 3.6e6 m2 gives 1.
  m.cgw_flow_cms = total * m.watershed_area / 3.6e6;
  m.cgw_infil_mark = m.cgw_infil_depth_sum;
  return true;
}

// Set-up: the conceptual groundwater parameter file.
void open_conceptual_gw_input(model_state& m) {
  if (m.conceptual_gw_flag != 1) return;
  checked_file file;
  if (!open_or_stop(file, m.conceptual_gw_file, "Cannot open Conceptual GW input parameter file: %s\n")) return;
  // Sized before the cards are read, so a reader that returns early still leaves one zero per
  // cell.
  m.upslope_area.assign(size_t(m.cell_count) + 1, 0.0);
  read_conceptual_gw(file, m);
  checked_file_close(file);
}

}  // namespace pluvo
