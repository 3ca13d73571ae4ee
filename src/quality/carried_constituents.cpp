// The quality family's stores in the hotstart companions: every constituent mass and
// concentration it carries from step to step, with the books opened again on what was taken up.
#include "quality/carried_constituents.hpp"

#include <algorithm>
#include <utility>

#include "input/inert_cards.hpp"
#include "output/transport_summary.hpp"
#include "quality/channel_quality.hpp"
#include "quality/water_quality_clocks.hpp"
#include "record/model_state.hpp"

namespace pluvo {

using namespace carried;

namespace {

// The last column of a [constituent][...] table the run laid out.
carried_store table_columns(const char* name, checked_array_2d<double>& t, double lo, double hi) {
  return table_by_cell(t.row_length, name, t, lo, hi);
}

double channel_store(const model_state& m, int k) {
  double sum = 0.0;
  if (k > m.chan_node_mass.row_count || !m.chan_node_mass.rows[k]) return sum;
  for (int link = 1; link <= m.nlinks; ++link) {
    if (lake_or_structure(m, link) || is_taken_by_lake(m.ltype[size_t(link)])) continue;
    for (int node = 1; node <= m.nx[size_t(link)]; ++node) sum += m.chan_node_mass.rows[k][chan_key(m, link, node)] / 1000.0;
  }
  return sum;
}

double lake_store(const model_state& m, int k) {
  double sum = 0.0;
  if (k > m.lake_con_mass.row_count || !m.lake_con_mass.rows[k]) return sum;
  for (int lake = 1; lake <= m.nlakes && lake <= m.lake_con_mass.row_length; ++lake)
    sum += m.lake_con_mass.rows[k][lake] / 1000.0;
  return sum;
}

double land_store(const model_state& m, int k) {
  const double* land = checked_array_2d_row(m.ov_land_load, k);
  double sum = 0.0;
  for (int c = 1; land && c <= m.cell_count; ++c) sum += land[c] / 1000.0;
  return sum;
}

// What is on its way into soil row k, kg: infiltrated and not yet taken by the soil's update,
// less what the water has taken up from the row and the row has not yet given.
double soil_row_in_transit(const model_state& m, int k) {
  const double* infiltrating = m.soil_con_trans ? checked_array_2d_row(m.soil_inflow_mass, k) : nullptr;
  const double* exchanging = m.soil_con_trans ? checked_array_2d_row(m.soil_exchange_mass, k) : nullptr;
  double sum = 0.0;
  for (int c = 1; c <= m.cell_count; ++c) {
    if (infiltrating) sum += infiltrating[c] / 1000.0;
    if (exchanging) sum -= exchanging[c] / 1000.0;
  }
  return sum;
}

// The land's part of the whole system's mass as the run's final books count it, kg: with soil
// transport the soil row of the same number, with what is on its way into it and less what the
// water takes up from it; less what the streams have drawn from the cells' water and not yet
// taken. Inside a storm these are not nothing. (A nutrient's global book trades its own
// number's soil row for the pool its water soaks into, each with what is on its way in.)
double land_in_system(const model_state& m, int k) {
  const double* to_streams = m.channel_routing->routes_network ? checked_array_2d_row(m.ov_qlat_mass_step, k) : nullptr;
  double sum = m.soil_con_trans ? soil_store(m, k) + soil_row_in_transit(m, k) : land_store(m, k);
  for (int c = 1; to_streams && c <= m.cell_count; ++c) sum -= to_streams[c] / 1000.0;
  return sum;
}

// The books of the event or dry spell a checkpoint falls in, one entry per constituent: its
// event totals and its balance terms, counted for the span alone. Checkpoints keep holding them;
// the continuation opens its own part of the span from the stores it takes up.
carried_store open_span_books(model_state& m) {
  static_assert(sizeof(constituent_terms) % sizeof(double) == 0, "the balance terms are doubles alone");
  constexpr int term_count = int(sizeof(constituent_terms) / sizeof(double));
  std::vector<checked_array<double>*> totals;
#define PLUVO_LIST_EVENT_TOTAL(member) totals.push_back(&m.member);
  PLUVO_EVENT_MASS_ARRAYS(PLUVO_LIST_EVENT_TOTAL)
#undef PLUVO_LIST_EVENT_TOTAL
  const int n = m.num_constituents, arrays = int(totals.size());
  const auto laid_out = [&m, totals, n] {
    if (m.event_constituent_terms.size() != size_t(n) + 1) return false;
    for (const checked_array<double>* t : totals)
      if (t->count < n) return false;
    return true;
  };
  const auto term = [&m](size_t e, int k) { return reinterpret_cast<double*>(&m.event_constituent_terms[e + 1]) + k; };
  carried_store s;
  s.name = "constituent_span_books";
  s.width = arrays + term_count;
  s.lo = -most_mass;
  s.hi = most_mass;
  s.entries = [laid_out, n] { return laid_out() ? size_t(n) : size_t(0); };
  s.make = [laid_out, n](size_t entries) { return entries == size_t(n) && laid_out(); };
  s.get = [totals, arrays, term](size_t e, int k) {
    return k < arrays ? (*totals[size_t(k)])[int32_t(e) + 1] : *term(e, k - arrays);
  };
  s.set = [totals, arrays, term](size_t e, int k, double x) {
    if (k < arrays) (*totals[size_t(k)])[int32_t(e) + 1] = x;
    else *term(e, k - arrays) = x;
  };
  return s;
}

// Entries 1..n of a per-constituent list, laid out by the run's set-up.
carried_store per_constituent(const char* name, checked_array<double>& v, int n) {
  carried_store s;
  s.name = name;
  s.lo = -most_mass;
  s.hi = most_mass;
  s.entries = [&v, n] { return v.count >= n ? size_t(n) : size_t(0); };
  s.make = [&v, n](size_t entries) { return entries == size_t(n) && v.count >= n; };
  s.get = [&v](size_t e, int) { return v[int32_t(e) + 1]; };
  s.set = [&v](size_t e, int, double x) { v[int32_t(e) + 1] = x; };
  return s;
}

// A table its set-up laid out as rows of one length, row 0 first.
carried_store grid_rows(const char* name, std::vector<std::vector<double>>& v, double lo, double hi) {
  carried_store s;
  s.name = name;
  s.width = v.empty() ? 0 : int(v[0].size());
  s.lo = lo;
  s.hi = hi;
  s.entries = [&v] { return v.size(); };
  s.make = [&v](size_t entries) { return entries == v.size(); };
  s.get = [&v](size_t e, int k) { return v[e][size_t(k)]; };
  s.set = [&v](size_t e, int k, double x) { v[e][size_t(k)] = x; };
  return s;
}

}  // namespace

void add_quality_clock_stores(model_state& m, std::vector<carried_store>& s) {
  if (m.num_constituents < 1 || (!m.overland_transport_on && !m.chan_con_trans_on)) return;
  for (auto [name, v] :
       {std::pair{"ov_precip_load_next_time", &m.ov_precip_load_next_time},
        {"ov_precip_load_last_time", &m.ov_precip_load_last_time}, {"ov_infil_wq_next_time", &m.ov_infil_wq_next_time},
        {"ov_infil_wq_last_time", &m.ov_infil_wq_last_time}, {"ov_uptake_next_time", &m.ov_uptake_next_time},
        {"ov_uptake_last_time", &m.ov_uptake_last_time}, {"ov_decay_next_time", &m.ov_decay_next_time},
        {"ov_decay_last_time", &m.ov_decay_last_time}, {"ov_tvx_next_time", &m.ov_tvx_next_time},
        {"ov_tvx_last_time", &m.ov_tvx_last_time}, {"ov_tvx_soil_next_time", &m.ov_tvx_soil_next_time},
        {"ov_tvx_soil_last_time", &m.ov_tvx_soil_last_time}, {"ov_outlet_wq_next_time", &m.ov_outlet_wq_next_time},
        {"ov_outlet_wq_last_time", &m.ov_outlet_wq_last_time}, {"ov_chan_wq_next_time", &m.ov_chan_wq_next_time},
        {"ov_chan_wq_last_time", &m.ov_chan_wq_last_time}, {"soil_con_next_time", &m.soil_con_next_time},
        {"soil_wq_last_time", &m.soil_wq_last_time}, {"soil_wq_next_time", &m.soil_wq_next_time},
        {"chan_wq_next_time", &m.chan_wq_next_time}, {"chan_wq_last_time", &m.chan_wq_last_time},
        {"chan_source_next_time", &m.chan_source_next_time}, {"chan_source_last_time", &m.chan_source_last_time},
        {"chan_tvx_next_time", &m.chan_tvx_next_time}, {"chan_tvx_last_time", &m.chan_tvx_last_time},
        {"chan_outlet_next_time", &m.chan_outlet_next_time}, {"chan_outlet_last_time", &m.chan_outlet_last_time},
        {"chan_exchange_next_time", &m.chan_exchange_next_time},
        {"chan_exchange_last_time", &m.chan_exchange_last_time}})
    s.push_back(value(name, *v, -largest, largest));
}

const carried_entry quality_clock_entry{carried_part::event, add_quality_clock_stores};

void add_overland_constituent_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.overland_transport_on || m.num_constituents < 1) return;
  const int n = m.cell_count;
  s.push_back(table_by_cell(n, "ov_conc", m.ov_conc, 0.0, most_mass));
  s.push_back(table_by_cell(n, "ov_mass", m.ov_mass, 0.0, most_mass));
  s.push_back(table_by_cell(n, "ov_land_load", m.ov_land_load, -most_mass, most_mass));
  // What the sub-steps have moved since the cell masses were last totalled.
  for (auto [name, t] : {std::pair{"ov_precip_load_step", &m.ov_precip_load_step},
                         {"ov_infil_mass_step", &m.ov_infil_mass_step}, {"ov_decay_mass_step", &m.ov_decay_mass_step},
                         {"ov_uptake_mass_step", &m.ov_uptake_mass_step}, {"ov_qlat_mass_step", &m.ov_qlat_mass_step},
                         {"soil_inflow_mass", &m.soil_inflow_mass}, {"soil_exchange_mass", &m.soil_exchange_mass},
                         {"ov_exfil_mass_step", &m.ov_exfil_mass_step}, {"soil_exfil_mass", &m.soil_exfil_mass}})
    s.push_back(table_by_cell(n, name, *t, -most_mass, most_mass));
  s.push_back(cells(n, "ov_depth_prev", m.ov_depth_prev, 0.0, most_water));
  s.push_back(value("cell_mass_toggle", m.cell_mass_toggle, 1, 2));
  // The intervals the sub-steps last covered, by which the mass update takes what they moved, and
  // what the outlet carried out since it was last taken.
  for (auto [name, v] : {std::pair{"ov_precip_load_dt", &m.ov_precip_load_dt}, {"ov_infil_wq_dt", &m.ov_infil_wq_dt},
                         {"ov_uptake_dt", &m.ov_uptake_dt}, {"ov_decay_dt", &m.ov_decay_dt},
                         {"ov_outlet_wq_dt", &m.ov_outlet_wq_dt}})
    s.push_back(value(name, *v, 0.0, 366.0 * 86400.0));
  s.push_back(value("ov_outlet_volume", m.ov_outlet_volume, -most_mass, most_mass));
  s.push_back(per_constituent("ov_exit_mass", m.ov_exit_mass, m.num_constituents));
  s.push_back(open_span_books(m));
}

const carried_entry overland_constituent_entry{carried_part::overland_late, add_overland_constituent_stores};

void add_soil_constituent_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.overland_transport_on || !m.soil_con_trans || m.num_constituents < 1) return;
  const int n = m.cell_count;
  s.push_back(planes_by_cell(n, "soil_mass", m.soil_mass, carried::least_mass, most_mass));
  s.push_back(planes_by_cell(n, "soil_conc", m.soil_conc, carried::least_mass, most_mass));
  s.push_back(planes_by_cell(n, "soil_frac_dissolved", m.soil_frac_dissolved, 0.0, 1.0));
}

namespace {

// Opens the run's constituent books with the masses the stores hold now (after a take-up), with
// sorbed[k] the kg of constituent k sorbed to the sediment, as the final books count it.
void book_carried_constituents(model_state& m, const std::vector<double>& sorbed) {
  const int n = m.num_constituents;
  if (n < 1 || m.GLOBAL_MASS_INIT.count < n) return;
  m.soil_inflow_at_start.assign(size_t(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    if (m.overland_transport_on) m.soil_inflow_at_start[size_t(k)] = soil_row_in_transit(m, k);
    double opened = 0.0;  // what the run's set-up booked and the take-up replaced
    if (m.overland_transport_on && m.OV_MASS_INIT.count >= k) {
      opened += m.OV_MASS_INIT[k] + m.OV_LAND_MASS_INIT[k];
      m.OV_MASS_INIT[k] = overland_store(m, k);
      m.OV_LAND_MASS_INIT[k] = land_store(m, k);
      m.OV_LAND_MASS_FINAL[k] = m.OV_LAND_MASS_INIT[k];  // the first span opens with it
      m.GLOBAL_MASS_INIT[k] += m.OV_MASS_INIT[k] + land_in_system(m, k);
      if (size_t(k) < m.run_constituent_terms.size()) m.run_constituent_terms[size_t(k)].soil_initial = soil_store(m, k);
    }
    if (m.chan_con_trans_on && size_t(k) < m.chan_con_mass_initial.size()) {
      opened += m.chan_con_mass_initial[size_t(k)];
      m.chan_con_mass_initial[size_t(k)] = channel_store(m, k);
      m.GLOBAL_MASS_INIT[k] += m.chan_con_mass_initial[size_t(k)];
    }
    if (m.chan_con_trans_on && m.lakes_on && size_t(k) < m.lake_con_mass_initial.size()) {
      opened += m.lake_con_mass_initial[size_t(k)];
      m.lake_con_mass_initial[size_t(k)] = lake_store(m, k);
      m.GLOBAL_MASS_INIT[k] += m.lake_con_mass_initial[size_t(k)];
    }
    m.GLOBAL_MASS_INIT[k] -= opened;
    if (size_t(k) < sorbed.size()) m.GLOBAL_MASS_INIT[k] += sorbed[size_t(k)];
  }
}

// The constituents sorbed to the sediment the take-up brought open the books too, as the final
// books count them (none at a run's own start): measured first, before a family's books move the
// sediment they sit on (the entry comes first of the late parts).
void open_carried_constituent_books(model_state& m) {
  std::vector<double> sorbed(size_t(std::max(m.num_constituents, 0)) + 1, 0.0);
  m.chan_attached_initial.assign(sorbed.size(), 0.0);
  for (int k = 1; m.sediment_contam && k <= m.num_constituents; ++k) {
    sorbed[size_t(k)] = sorbed_constituent_mass(m, k);
    m.chan_attached_initial[size_t(k)] = channel_attached_mass(m, k);
  }
  book_carried_constituents(m, sorbed);
}

}  // namespace

const carried_entry soil_constituent_entry{carried_part::soil_late, add_soil_constituent_stores,
                                           open_carried_constituent_books};

void add_nutrient_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.nutrients || !m.overland_transport_on) return;
  // The pools and the nine waters are rows of the constituent tables, carried with them; the
  // nutrient routine keeps besides its soil clock, the intervals its last ticks covered (by which
  // the cell totals take what they moved) and, outside the Richards columns, the soil moisture
  // its pools were last given.
  for (auto [name, v] : {std::pair{"ov_tvx_dt", &m.ov_tvx_dt}, {"ov_tvx_soil_dt", &m.ov_tvx_soil_dt}})
    s.push_back(value(name, *v, 0.0, 366.0 * 86400.0));  // days or seconds, within a year
  if (!m.soil_con_trans) return;
  s.push_back(value("soil_wq_next_time", m.soil_wq_next_time, -largest, largest));
  if (m.infiltration->keeps_constituent_layers) s.push_back(nodes(m.cell_count, "nutrient_soil_theta", m.THETA, 0.0, 1.0));
}

namespace {

// The pools ride in the soil and overland companions: a run that reads only one starts them anew.
const char* nutrient_pools_not_carried(const model_state& m) {
  return m.nutrients && !(m.read_sm_hotstart_flag && m.ov_init_depth_flag) ? "the nutrient pools" : nullptr;
}

}  // namespace

const carried_entry nutrient_entry{
    .part = carried_part::soil_late, .add = add_nutrient_stores, .not_carried = nutrient_pools_not_carried};

void add_channel_constituent_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.chan_con_trans_on || m.num_constituents < 1) return;
  s.push_back(table_columns("chan_node_conc", m.chan_node_conc, 0.0, most_mass));
  s.push_back(table_columns("chan_node_mass", m.chan_node_mass, 0.0, most_mass));
  // What reached the nodes since they were last routed.
  for (auto [name, v] : {std::pair{"conc_qlat", &m.conc_qlat}, {"chan_qlat_mass", &m.chan_qlat_mass},
                         {"chan_mass", &m.chan_mass}, {"chan_gw_mass", &m.chan_gw_mass},
                         {"dissolved_chan_flux", &m.dissolved_chan_flux}})
    s.push_back(matrix_by_column(name, *v, -most_mass, most_mass));
  // The point inputs' mass the routing has not yet taken (a sink the node's mass could not meet).
  if (!m.chan_point_mass_flux.empty())
    s.push_back(matrix_by_column("chan_point_mass_flux", m.chan_point_mass_flux, -most_mass, most_mass));
  // What the outlet carried out since the routing last took it, and the intervals the last
  // gatherings covered, by which the routing takes each store: laid out now, so that a take-up
  // finds them sized and the event's start keeps them.
  size_channel_quality_arrays(m);
  // The water the streams exchanged with each of their cells since the land's constituents last
  // followed it.
  if (m.global_transport_on) s.push_back(grid_rows("gst_Vlat", m.gst_Vlat, -most_water, most_water));
  s.push_back(list("chan_outlet_mass_pending", m.chan_outlet_mass_pending, -most_mass, most_mass));
  for (auto [name, v] : {std::pair{"chan_outlet_volume", &m.chan_outlet_volume}, {"chan_outlet_dt", &m.chan_outlet_dt},
                         {"chan_exchange_dt", &m.chan_exchange_dt}, {"chan_source_dt", &m.chan_source_dt},
                         {"chan_tvx_dt", &m.chan_tvx_dt}, {"ov_chan_wq_dt", &m.ov_chan_wq_dt}})
    s.push_back(value(name, *v, -largest, largest));
  if (!m.lakes_on) return;
  s.push_back(list("lake_precip_volume", m.lake_precip_volume, -most_mass, most_mass));
  s.push_back(table_columns("lake_con_conc", m.lake_con_conc, 0.0, most_mass));
  s.push_back(table_columns("lake_con_mass", m.lake_con_mass, 0.0, most_mass));
  for (auto [name, v] : {std::pair{"lake_chan_inflow_mass", &m.lake_chan_inflow_mass},
                         {"lake_ov_inflow_mass", &m.lake_ov_inflow_mass}, {"lake_decay_mass", &m.lake_decay_mass},
                         {"lake_precip_mass", &m.lake_precip_mass}, {"lake_gw_mass", &m.lake_gw_mass},
                         {"lake_chan_outflow_mass", &m.lake_chan_outflow_mass},
                         {"lake_chan_exchange_mass", &m.lake_chan_exchange_mass}})
    s.push_back(matrix_by_column(name, *v, -most_mass, most_mass));
}

namespace {

// The streams' concentrations a channel companion gave stand in for INIT_CHAN_CONC: a user who
// gave the card to start them afresh learns that the continuation keeps the carried ones.
void say_starting_concentration_passed_over(const model_state& m, const std::string& path,
                                            const std::vector<std::string>& given) {
  if (m.init_chan_conc == 0.0 || std::find(given.begin(), given.end(), "chan_node_conc") == given.end()) return;
  const std::string when = "on a continued run: the hotstart state " + path.substr(0, 400) +
                           " carries the streams' concentrations";
  warn_inert_card(m, "INIT_CHAN_CONC", "starting stream concentration", when.c_str());
}

}  // namespace

const carried_entry channel_constituent_entry{.part = carried_part::channel,
                                              .add = add_channel_constituent_stores,
                                              .taken_up = say_starting_concentration_passed_over};

namespace {

void open_event_constituent_books(model_state& m) {
  if (m.num_constituents >= 1) clear_event_water_quality(m);
}

}  // namespace

const carried_entry event_constituent_books_entry{carried_part::channel, nullptr, open_event_constituent_books};

}  // namespace pluvo
