// The Sacramento soil-moisture model: five stores turn the watershed's infiltrated water into an
// hourly outflow for the channels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"
#include "soil/flow_passes.hpp"
#include "soil/lumped_cards.hpp"
#include "soil/lumped_models.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

// Keeps a lumped water balance for the whole watershed in one array, sac_params, that holds both
// the fixed parameters and the moving store contents in millimetres. The reader fills the array,
// turns the contents from shares into depths, limits the rates and derives the base percolation,
// and this must be done before the first step. When its clock is due, sacramento_balance turns the
// infiltration gathered since the last step into a mean depth P and hands it to
// sacramento_et_step. That step evaporates, evens out the zones, fills tension water and then
// drains, percolates and spills in increments; its outflow becomes a channel flow.
constexpr int real_cards = 17;
constexpr int saved_id = 19, unknown_id = 20;

// Ids 1 to 11 shift down by one while 12 to 16 keep their number, so id 11 lands in slot 10, id 12
// in slot 12, and none of them in slot 11.
int sacramento_slot(int id) {
  if (id >= 1 && id <= 11) return id - 1;
  if (id == saved_id) return sac_saved;
  if (id >= 12 && id <= 16) return id;  // the contents follow saved
  return -1;                            // the header word, the basin counts, unknown words
}

// Capacities hold water (a lower zone of 1e308 mm would overflow its sums); the percolation
// multiplier and exponent shape a curve of the lower zone's deficit, which a negative exponent
// sends to infinity at a full zone; pfree is a share of the percolation; saved is water held back.
// The contents and drainage rates are limited as they are read, with their warnings.
constexpr lumped_value_range sacramento_ranges[] = {
    {sac_uztwm, "uztwm", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {sac_uzfwm, "uzfwm", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {sac_lztwm, "lztwm", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {sac_lzfsm, "lzfsm", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {sac_lzfpm, "lzfpm", 0.0, lumped_capacity_limit, true, lumped_capacity_range},
    {sac_zperc, "zperc", 0.0, 1000.0, false, "the percolation multiplier must be from 0 to 1000"},
    {sac_rexp, "rexp", 0.0, 10.0, false, "the percolation exponent must be from 0 to 10"},
    {sac_pfree, "pfree", 0.0, 1.0, false, "the share of percolation going to free water must be from 0 to 1"},
    {sac_saved, "saved", 0.0, 1e5, false, "the water held back from transpiration must be from 0 to 100000 mm"},
};

void limit_contents(std::array<double, sac_param_count>& p) {
  const struct { int content, capacity; const char* warning; } stores[] = {
      {sac_uztwc, sac_uztwm, "WARNING:uztwc changed!\n"}, {sac_uzfwc, sac_uzfwm, "WARNING:uzfwc changed!\n"},
      {sac_lztwc, sac_lztwm, "WARNING:lztwc changed!\n"}, {sac_lzfsc, sac_lzfsm, "WARNING:lzfsc changed!\n"},
      {sac_lzfpc, sac_lzfpm, "WARNING:lzfpc changed!\n"}};
  for (const auto& s : stores) {
    double& f = p[size_t(s.content)];
    if (f > 1.0 || f < 0.0) {
      f = f > 1.0 ? 0.99 : 0.01;
      std::fputs(s.warning, stdout);
      note_console_warning("Sacramento values out of range, replaced", s.warning);
    }
    f *= p[size_t(s.capacity)];
  }
}

// Rates from 0 to 1 keep the base 1 - k in sacramento_et_step from going negative, where a
// fractional power has no real value.
void limit_rates(std::array<double, sac_param_count>& p) {
  const struct { int index; const char* warning; } rates[] = {
      {sac_uzk, "WARNING:uzk changed!\n"}, {sac_lzsk, "WARNING:lzsk changed!\n"}, {sac_lzpk, "WARNING:lzpk changed!\n"}};
  for (const auto& r : rates) {
    double& k = p[size_t(r.index)];
    if (k > 1.0 || k < 0.0) {
      k = k > 1.0 ? 0.5 : 0.05;
      std::fputs(r.warning, stdout);
      note_console_warning("Sacramento values out of range, replaced", r.warning);
    }
  }
  // This compares millimetres, so limit_contents must have run. With saved no larger than the
  // primary content, the divisor of the lower ratio in balance_zones stays at least lzfsm + lztwm.
  if (p[sac_saved] > p[sac_lzfpc]) {
    p[sac_saved] = p[sac_lzfpc];
    const char* const text = "WARNING:saved changed!\n";
    std::fputs(text, stdout);
    note_console_warning("Sacramento values out of range, replaced", text);
  }
}

// Free-water percolation F into the lower zone: shared between the primary and supplementary
// stores by their deficits; what neither holds goes to the tension store, which has the room
// because percolation never exceeds the lower zone's deficiency.
void share_free_percolation(std::array<double, sac_param_count>& p, double F) {
  double& lzfpc = p[sac_lzfpc];
  double& lzfsc = p[sac_lzfsc];
  const double lzfpm = p[sac_lzfpm], lzfsm = p[sac_lzfsm];
  const double ratlp = std::max(0.0, 1.0 - lzfpc / lzfpm), ratls = std::max(0.0, 1.0 - lzfsc / lzfsm);
  if (ratlp + ratls <= 0.0) {
    p[sac_lztwc] += F;
    return;
  }
  const double hpl = lzfpm / (lzfpm + lzfsm);
  // The primary store's share of capacity is weighted by its relative deficit. With capacities 60
  // and 40 and both half empty it is 2 * 0.6 * 0.5 / 1.0 = 0.6; with the supplementary store full
  // it would be 1.2, hence the cap at 1.
  const double primary_fraction = std::min(1.0, 2.0 * hpl * ratlp / (ratls + ratlp));
  double supplementary = F - primary_fraction * F;
  lzfsc += supplementary;
  // What the supplementary store cannot hold is taken off its share and so passes to the primary
  // store below: of F = 10 with a share of 4 and room for 1, the primary store is given 9.
  if (lzfsc > lzfsm) {
    supplementary -= lzfsc - lzfsm;
    lzfsc = lzfsm;
  }
  lzfpc += F - supplementary;
  if (lzfpc > lzfpm) {
    p[sac_lztwc] += lzfpc - lzfpm;
    lzfpc = lzfpm;
  }
}

// Percolation from the upper free water of one increment, with the interflow it leaves.
void percolate(std::array<double, sac_param_count>& p, double pbase, double dinc, double duz, sac_fluxes& out) {
  double& uzfwc = p[sac_uzfwc];
  const double lower_capacity = p[sac_lzfpm] + p[sac_lzfsm] + p[sac_lztwm];
  const double lower_content = p[sac_lzfpc] + p[sac_lzfsc] + p[sac_lztwc];
  const double defr = std::max(0.0, (lower_capacity - lower_content) / lower_capacity);
  // Demand grows with the fullness of the upper free store and the emptiness of the lower zone.
  // With dinc 0.5, pbase 4, a half-full store, zperc 10, rexp 2 and defr 0.5 it is 0.5 * 4 * 0.5 *
  // (1 + 10 * 0.25) = 3.5 mm.
  double perc = dinc * pbase * (uzfwc / p[sac_uzfwm]) * (1.0 + p[sac_zperc] * std::pow(defr, p[sac_rexp]));
  perc = std::min(perc, uzfwc);
  uzfwc -= perc;
  // Percolation beyond the room in the lower zone goes back to the upper store before interflow is
  // taken, so it can still leave sideways in this increment.
  const double overfill = lower_content + perc - lower_capacity;
  if (overfill > 0.0) {
    perc -= overfill;
    uzfwc += overfill;
  }
  const double interflow = duz * uzfwc;
  uzfwc -= interflow;
  out.interflow += interflow;
  double to_tension = perc * (1.0 - p[sac_pfree]);
  double F = perc - to_tension;
  // Tension water that does not fit turns into free water. For perc 10 and pfree 0.3 the split is
  // 7 and 3; with room for only 5 it becomes 5 and 5.
  if (p[sac_lztwc] + to_tension > p[sac_lztwm]) {
    F += p[sac_lztwc] + to_tension - p[sac_lztwm];
    to_tension = p[sac_lztwm] - p[sac_lztwc];
  }
  p[sac_lztwc] += to_tension;
  if (F > 0.0) share_free_percolation(p, F);
}

// Tension water meets the demand in proportion to its fullness: a demand of 4 on a half-full store
// takes 2, and the rest goes unmet. Free water is drawn only when the demand exceeds uztwm, and an
// empty tension store gives no evaporation at all.
void upper_zone_evaporation(std::array<double, sac_param_count>& p, double demand, sac_fluxes& out) {
  double& uztwc = p[sac_uztwc];
  double& uzfwc = p[sac_uzfwc];
  double e1 = demand * uztwc / p[sac_uztwm];
  double e2 = 0.0;
  if (uztwc - e1 < 0.0) {
    e1 = uztwc;
    uztwc = 0.0;
    e2 = std::min(demand - e1, uzfwc);
    uzfwc -= e2;
  } else {
    uztwc -= e1;
  }
  out.et = e1 + e2;
}

// Tension water is refilled from free water where free water is relatively fuller.
void balance_zones(std::array<double, sac_param_count>& p) {
  const double uztwm = p[sac_uztwm], uzfwm = p[sac_uzfwm], lztwm = p[sac_lztwm];
  if (p[sac_uzfwc] / uzfwm > p[sac_uztwc] / uztwm) {
    // Both upper stores end equally full and their sum is unchanged: 20 of 50 and 20 of 30 become
    // 25 and 15, a ratio of 0.5.
    const double ratio = (p[sac_uztwc] + p[sac_uzfwc]) / (uztwm + uzfwm);
    p[sac_uztwc] = ratio * uztwm;
    p[sac_uzfwc] = ratio * uzfwm;
  }
  const double saved = p[sac_saved];
  const double lower = (p[sac_lzfpc] + p[sac_lzfsc] + p[sac_lztwc] - saved) /
                       (p[sac_lzfpm] + p[sac_lzfsm] + lztwm - saved);
  const double tension = p[sac_lztwc] / lztwm;
  if (lower > tension) {
    // Raises the tension store to the lower zone's overall ratio: at 0.6 against 0.4 with lztwm
    // 100, 20 mm move.
    const double moved = (lower - tension) * lztwm;
    p[sac_lztwc] += moved;
    p[sac_lzfsc] -= moved;
    // The supplementary store pays first and the primary store covers the shortfall: if it held 15
    // of those 20 mm, the primary store gives the other 5.
    if (p[sac_lzfsc] < 0.0) {
      p[sac_lzfpc] += p[sac_lzfsc];
      p[sac_lzfsc] = 0.0;
    }
  }
}

}  // namespace

// Names and ids are paired by position, so a new card needs an entry at the same place in both
// arrays.
int sacramento_card_id(char* line) {
  static const char* const names[] = {"pluvo_sacramento", "num_basins", "basin", "uztwm", "uzfwm", "uzk",
                                      "zperc", "rexp", "lztwm", "lzfsm", "lzfpm", "lzsk", "lzpk", "pfree",
                                      "uztwc", "uzfwc", "lztwc", "lzfsc", "lzfpc", "saved"};
  static const int ids[] = {0, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, saved_id};
  return lumped_card_id(line, names, ids, int(std::size(ids)), unknown_id);
}

void read_sacramento_input(checked_file& file, model_state& m) {
  static const lumped_card_file spec = {
      "PLUVO_SACRAMENTO",
      "The specified Sacramento model input parameter file does not\n"
      "have the proper header: PLUVO_SACRAMENTO \n"
      "Program terminated in read_sacramento\n",
      "Premature end-of-file in the Sacramento parameter input file.\n"
      "The file should contain 21 parameters.  Only %d parameters read.\n"
      "Program terminated in read_sacramento_input.\n",
      "Duplicate cards read in Sacramento parameter file.\n"
      "There should be only 21 different cards in the file\n"
      "with no duplicates.\n"
      "Program terminated in read_sacramento\n",
      sacramento_card_id,
      sacramento_slot,
      real_cards,
      sac_param_count};
  auto& p = m.sac_params;
  // A value the file does not set stays at zero.
  p.fill(0.0);
  if (!read_lumped_card_file(file, spec, p.data())) return;
  if (!lumped_values_in_range(p.data(), sacramento_ranges, "Sacramento", file, "read_sacramento")) return;
  limit_contents(p);
  limit_rates(p);
  // This is what the two lower free stores drain when full, such as 0.01 * 100 + 0.1 * 30 = 4 mm.
  // It needs the rates as limit_rates leaves them.
  m.sac_pbase = p[sac_lzpk] * p[sac_lzfpm] + p[sac_lzsk] * p[sac_lzfsm];
  if (m.topo_index) topodex(m);
}

// Spreads the index grid into an array addressed by cell number, skipping grid squares without a
// cell. The flag is set last, so a failed pass leaves it as it was.
void topodex(model_state& m) {
  grid<double> area, index;
  upslope_flow_passes(m.cell_number_grid, m.elevation, m.cell_size, area, &index);
  if (error_state.error_terminate) return;
  m.topo_dex.assign(size_t(m.cell_count) + 1, 0.0);
  for (int r = 1; r <= m.cell_number_grid.rows(); ++r)
    for (int c = 1; c <= m.cell_number_grid.cols(); ++c)
      if (const int32_t cell = m.cell_number_grid(r, c); cell > 0) m.topo_dex[size_t(cell)] = index(r, c);
  m.topo_dex_on = 1;
}

sac_fluxes sacramento_et_step(std::array<double, sac_param_count>& p, double pbase, double& balance,
                              double demand, double P) {
  sac_fluxes out;
  const double before = sac_storage_mm(p);
  upper_zone_evaporation(p, demand, out);
  balance_zones(p);
  // Only rain beyond the tension store's room goes on to free water: with 45 of 50 mm held, P = 8
  // leaves twx = 3.
  double twx = P - (p[sac_uztwm] - p[sac_uztwc]);
  if (twx < 0.0) {
    p[sac_uztwc] += P;
    twx = 0.0;
  } else {
    p[sac_uztwc] = p[sac_uztwm];
  }
  // Adds an increment for each full 5 mm of free water, so 12 mm gives 3; n is at least 1, which
  // keeps dinc finite.
  const int n = int((twx + p[sac_uzfwc]) / 5.0 + 1.00001);
  const double dinc = 1.0 / n, pinc = dinc * twx;
  // Increments compound to the full rate: for k = 0.36 and n = 2 each takes 0.2, and 0.8 * 0.8
  // leaves 0.64.
  auto per_increment = [&](double k) { return n > 1 ? 1.0 - std::pow(1.0 - k, dinc) : k; };
  const double duz = per_increment(p[sac_uzk]), dlzp = per_increment(p[sac_lzpk]),
               dlzs = per_increment(p[sac_lzsk]);
  for (int i = 0; i < n; ++i) {
    const double primary = p[sac_lzfpc] * dlzp, supplementary = p[sac_lzfsc] * dlzs;
    p[sac_lzfpc] -= primary;
    p[sac_lzfsc] -= supplementary;
    out.baseflow += primary + supplementary;
    if (pinc + p[sac_uzfwc] > 0.01) percolate(p, pbase, dinc, duz, out);
    // The new water joins after percolation and interflow, so it can percolate in the next
    // increment at the earliest; what exceeds the capacity runs off at once.
    p[sac_uzfwc] += pinc;
    if (p[sac_uzfwc] > p[sac_uzfwm]) {
      out.surface += p[sac_uzfwc] - p[sac_uzfwm];
      p[sac_uzfwc] = p[sac_uzfwm];
    }
  }
  balance += before - sac_storage_mm(p) + P - out.et - out.outflow();
  return out;
}

bool sacramento_balance(model_state& m) {
  if (!m.sacramento_flag || !clock_due(m, m.sac_next_time)) return false;
  m.sac_step_count += 1;
  auto& p = m.sac_params;
  if (m.sac_step_count == 1) m.sac_infil_mark = 0.0;
  const double area_m3_per_mm = m.watershed_area / 1000.0;
  m.sac_et_demand_mm = m.aet_avg * 10.0;
  // The sum is a running total over cells in metres, so the rise since the mark is averaged: 4.5 m
  // over 900 cells is 5 mm. The mark moves only afterwards, or P would be zero.
  const double P = m.cell_count > 0 ? (m.sac_infil_depth_sum - m.sac_infil_mark) / m.cell_count * 1000.0 : 0.0;
  m.sac_infil_mark = m.sac_infil_depth_sum;
  m.sac_rain_mm += P;
  m.sac_infil_volume += P * area_m3_per_mm;
  m.sac_pet_mm += m.sac_et_demand_mm;
  double balance = 0.0;  // the step's own closure: the run keeps no tally of it
  const sac_fluxes f = sacramento_et_step(p, m.sac_pbase, balance, m.sac_et_demand_mm, P);
  const double Q = f.outflow();
  // Millimetres over one hour become cubic metres per second: 1 mm on 3.6e7 square metres is 10.
  m.sac_flow_cms = Q * m.watershed_area / 3.6e6;
  m.sac_aet_mm += f.et;
  m.sac_evap_volume += f.et * area_m3_per_mm;
  m.sac_runoff_mm += Q;
  m.sac_baseflow_volume += Q * area_m3_per_mm;
  m.sac_deep_recharge_mm += f.deep;
  return true;
}

// Set-up: the SACRAMENTO file; the contents read are the ones the model starts from.
void open_sacramento_input(model_state& m) {
  if (m.sacramento_flag != 1) return;
  checked_file file;
  if (!open_or_stop(file, m.sacramento_file, "Cannot open Sacramento input parameter file: %s\n")) return;
  read_sacramento_input(file, m);
  checked_file_close(file);
  const auto& p = m.sac_params;
  // Copied after reading, so these are millimetres. The primary store comes before the
  // supplementary one here, the reverse of the table in limit_contents.
  m.sac_saved_contents = {p[sac_uztwc], p[sac_uzfwc], p[sac_lztwc], p[sac_lzfpc], p[sac_lzfsc]};
}

}  // namespace pluvo
