// The soil family's carried stores besides its scheme's state.
#include "soil/carried_soil.hpp"

#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

namespace {

using carried::largest;

// Per-cell figures (cm; evaporation never below lo = 0) of an open event whose close books the cells' sum into a run total as well:
// the part the first run booked already is taken off the continuation's total, so that each
// run's total holds its own part and the event the whole.
carried_store booked_cells(model_state& m, const char* name, std::vector<double>& v, double& booked_total,
                           double to_m3, double lo) {
  carried_store s = carried::cells(m.cell_count, name, v, lo, largest);
  s.set = [&v, &booked_total, to_m3](size_t e, int, double x) {
    booked_total -= (x - v[e + 1]) * to_m3;
    v[e + 1] = x;
  };
  return s;
}

}  // namespace

void add_hour_evaporation_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.long_term) return;
  for (auto [name, v] : {std::pair{"aet_avg", &m.aet_avg}, {"avg_surface_moisture", &m.avg_surface_moisture},
                         {"avg_infil_rate", &m.avg_infil_rate}, {"avg_unsat_flux", &m.avg_unsat_flux}})
    s.push_back(carried::value(name, *v, -largest, largest));
  // The continuation's books start at nought: what the hour has evaporated is carried as the mark
  // of the hour's start below 0.
  carried_store since_hour = carried::value("evap_since_hour", m.evap_volume_at_last_hour, -largest, largest);
  since_hour.get = [&m](size_t, int) { return m.evap_volume_total - m.evap_volume_at_last_hour; };
  since_hour.set = [&m](size_t, int, double x) { m.evap_volume_at_last_hour = -x; };
  s.push_back(since_hour);
  s.push_back(carried::cells(m.cell_count, "icep_dep", m.icep_dep, 0.0, carried::most_water));
}

const carried_entry hour_evaporation_entry{carried_part::soil, add_hour_evaporation_stores};

void add_lumped_stores(model_state& m, std::vector<carried_store>& s) {
  using carried::most_count;
  using carried::value;
  if (!m.sacramento_file.empty()) {
    s.push_back(carried::fixed("sac_params", m.sac_params, 0.0, carried::most_water));
    s.push_back(value("sac_pbase", m.sac_pbase, 0.0, carried::most_water));
    s.push_back(value("sac_step_count", m.sac_step_count, 0, most_count));
    s.push_back(value("sac_infil_mark", m.sac_infil_mark, -largest, largest));
    s.push_back(value("sac_infil_depth_sum", m.sac_infil_depth_sum, -largest, largest));
  }
  if (!m.conceptual_gw_file.empty()) {
    s.push_back(carried::list("cgw_params", m.cgw_params, -largest, largest));
    s.push_back(value("cgw_step_count", m.cgw_step_count, 0, most_count));
    s.push_back(value("cgw_infil_mark", m.cgw_infil_mark, -largest, largest));
    s.push_back(value("cgw_infil_depth_sum", m.cgw_infil_depth_sum, -largest, largest));
  }
}

namespace {

// The lumped stores ride in the soil companion, which a run takes up only beside an infiltration
// method's state: otherwise its continuation starts them from their inputs, and says so.
const char* lumped_stores_not_carried(const model_state& m) {
  if (m.read_sm_hotstart_flag && infiltrates(*m.infiltration)) return nullptr;
  const bool sacramento = !m.sacramento_file.empty(), conceptual = !m.conceptual_gw_file.empty();
  if (sacramento && conceptual) return "the Sacramento and conceptual groundwater stores";
  if (sacramento) return "the Sacramento stores";
  return conceptual ? "the conceptual groundwater stores" : nullptr;
}

}  // namespace

const carried_entry lumped_entry{.part = carried_part::soil,
                                 .add = add_lumped_stores,
                                 .open_books = book_carried_sacramento,
                                 .not_carried = lumped_stores_not_carried};

void book_carried_sacramento(model_state& m) {
  const auto& p = m.sac_params;
  if (!m.sacramento_file.empty())
    m.sac_saved_contents = {p[sac_uztwc], p[sac_uzfwc], p[sac_lztwc], p[sac_lzfpc], p[sac_lzfsc]};
}

void add_soil_event_books(model_state& m, std::vector<carried_store>& s) {
  using carried::volume;
  const double most = carried::most_volume(m.watershed_area, m.cell_count, m.cell_size);
  s.push_back(carried::held_volume("initial_soil_water", m.initial_soil_water, most));
  s.push_back(carried::held_volume("soil_volume_initial", m.soil_volume_initial, most));
  s.push_back(carried::value("richards_cells_start", m.richards_cells_start, 0, carried::most_count));
  s.push_back(volume("gw_to_unsat_event_volume", m.gw_to_unsat_event_volume, most));
  s.push_back(volume("evap_volume_event", m.evap_volume_event, most));
  s.push_back(volume("sac_infil_volume", m.sac_infil_volume, most));
  s.push_back(volume("sac_evap_volume", m.sac_evap_volume, most));
  s.push_back(volume("sac_baseflow_volume", m.sac_baseflow_volume, most));
  s.push_back(volume("subsurface_volume_event_start", m.subsurface_volume_event_start, most));
  s.push_back(carried::since("unsat_downward_since_event", m.unsat_downward_volume_start, m.unsat_downward_volume));
  // What the cells evaporated from their ponds and let down since the event began: the event's
  // close books it into the event and into the run's totals.
  const bool columns = m.soil_moisture_accounting_on || method_keeps(m).node_columns;
  const double cm_to_m3 = m.cell_size * m.cell_size / 100.0;
  if (columns && m.continuous_run_on)
    s.push_back(booked_cells(m, "direct_evap_cell", m.direct_evap_cell, m.direct_evap_volume_total, cm_to_m3, 0.0));
  if (columns && !m.gw_simulation_on)
    s.push_back(booked_cells(m, "unsat_downward_flux", m.unsat_downward_flux, m.unsat_downward_volume, cm_to_m3,
                             -largest));
}

const carried_entry soil_event_books_entry{carried_part::event, add_soil_event_books};

void add_exfiltration_event_books(model_state& m, std::vector<carried_store>& s) {
  s.push_back(carried::since("exfiltrated_since_event", m.exfiltrated_volume_start, m.exfiltrated_volume_total));
}

void add_soil_column_stores(model_state& m, std::vector<carried_store>& s) {
  const int n = m.cell_count;
  // A store column the water table has reached at the ground is none until the aquifer's next step
  // (Richards columns carry the flag with their layout).
  if (m.water_table_flag && m.soil_moisture_accounting_on && !method_keeps(m).node_columns)
    s.push_back(carried::cells(n, "yes_exfil", m.yes_exfil, 0, 1));
  // Whether the redistribution profile lives: between storms it ends once its clock waits for the
  // next, and the surface moisture is then the top store's.
  if (method_keeps(m).redistributing_profile)
    s.push_back(carried::value("inf_redist_initialized", m.inf_redist_initialized, 0, 1));
  s.push_back(carried::cells(n, "cfgi_cell", m.cfgi_cell, 0.0, largest));
  s.push_back(carried::cells(n, "temp_hr", m.temp_hr, -largest, largest));
  s.push_back(carried::cells(n, "daily_temp", m.daily_temp, -largest, largest));
  s.push_back(carried::nodes(n, "perma_tem", m.perma_tem, -largest, largest));
  s.push_back(carried::nodes(n, "fr_lq_wat", m.fr_lq_wat, -largest, largest));
  s.push_back(carried::nodes(n, "K_init", m.K_init, -largest, largest));
  // The column steps since the event began pick the steps whose temperatures temprof_out.txt shows.
  if (m.permafrost_gipl_flag || m.multi_layer_infil_gipl_flag)
    s.push_back(carried::value("gipl_column_step_count", m.gipl_state.column_step_count, 0, carried::most_count));
  // The first iterate of a column's next solve takes the capacities of its last one, not those
  // of the heads it ended with.
  if (method_keeps(m).node_columns) s.push_back(carried::nodes(n, "WATCAP", m.WATCAP, 0.0, largest));
  // The water that has left the columns' bottoms since the run began, less what the water table
  // gave back to them, cm a cell: either sign.
  // The water table's exchange through each cell's top since the soil constituents last moved, m3
  // (up positive): their next step carries its constituents.
  const double most = carried::most_water * m.cell_size * m.cell_size;
  if (m.soil_con_trans) s.push_back(carried::cells(n, "soil_gw_volume_cell", m.soil_gw_volume_cell, -most, most));
  // The water infiltrated since the overland constituents last sent mass down with it, m3: the
  // soil's last step before it sleeps (after a storm, or after melt woke it) books water whose
  // transfer waits for the next storm.
  if (m.overland_transport_on)
    s.push_back(carried::cells(n, "ov_infil_volume", m.ov_infil_volume, -most, most));
  if (m.soil_moisture_accounting_on)
    s.push_back(carried::cells(n, "unsat_recharge_depth", m.unsat_recharge_depth, -carried::most_water,
                               carried::most_water));
  // The water that left each column's bottom since it was last booked goes on into the hourly
  // average; the run that wrote it booked it in its own totals, so the continuation's start less it.
  // An open event's books carry the same cells under their own name: whichever is taken up first
  // books the change, the other finds the cell already holding it.
  const bool columns = method_keeps(m).node_columns || m.soil_moisture_accounting_on;
  // Under an aquifer that water waits for the aquifer's next step, which books it: no run has
  // booked it yet, and the continuation's aquifer takes it as the uninterrupted run's would.
  if (m.gw_simulation_on && columns)
    s.push_back(carried::cells(n, "bottom_flux_waiting_for_aquifer", m.unsat_downward_flux, -carried::most_water,
                               carried::most_water));
  if (!m.gw_simulation_on && columns) {
    carried_store flux = carried::cells(n, "bottom_flux_since_booked", m.unsat_downward_flux, -largest, largest);
    const double area = m.cell_size * m.cell_size;
    flux.set = [&m, area, put = flux.set](size_t e, int k, double cm) {
      const double before = m.unsat_downward_flux[e + 1];
      put(e, k, cm);
      m.unsat_downward_volume -= (cm - before) / 100.0 * area;
    };
    s.push_back(flux);
  }
}

const carried_entry soil_column_entry{carried_part::soil, add_soil_column_stores};

}  // namespace pluvo
