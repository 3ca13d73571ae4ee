// Time-series outputs of the pipe networks, the channel sediment, the soil temperature and the
// nutrients at the outlet.
#include <cstdio>
#include <vector>

#include "common/carried_store.hpp"
#include "output/linknode_series.hpp"
#include "output/record_values.hpp"
#include "output/series_files.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Drain junctions that hand their water on: to a channel node, onto their cell, into a
// superjunction.
bool drain_outlet_kind(int kind) { return kind == 888 || kind == 999 || kind == 666; }

// A node's sediment discharge (m3/s) in slot k of the sediment flux layout.
double node_sediment(const model_state& m, size_t key, int k) { return entry_or_zero(m.qsmax, m.ov_sed->node_flux(int(key), k)); }

// The wash-load classes, then the sand classes and the sand total, in the layout's order.
template <class value_of>
void for_each_sediment_class(const model_state& m, value_of value) {
  for (int k = 1; k <= m.ov_sed->sand_total_slot(); ++k) value(k);
}

// Total suspended sediment at a node, mg/L.
double node_tss(const model_state& m, size_t key) {
  return entry_or_zero(m.chan_sed_conc, key * size_t(m.ov_sed->num_sed_classes + 1));
}

size_t outlet_key(const model_state& m) {
  if (!m.channel_routing->routes_network || m.nlinks < 1) return 0;
  return size_t(m.nlinks) * size_t(m.chan_node_extent) + size_t(entry_or_zero(m.nx, size_t(m.nlinks)));
}

// One series record: per superlink the number of values and the values.
void write_superlink_record(std::FILE* f, int& counter, const model_state& m, const node_matrix<double>& values,
                            int extra) {
  std::fprintf(f, "TS    %d\n", counter++);
  for (int s = 1; s <= m.superlink_net.links; ++s) {
    const int count = entry_or_zero(m.superlink_net.nnodes, size_t(s)) + extra;
    std::fprintf(f, "%d   ", count);
    for (int p = 1; p <= count; ++p) std::fprintf(f, "1  %6.5lf   ", matrix_entry(values, p, s));
    std::fputc('\n', f);
  }
  std::fputc('\n', f);
}

}  // namespace

void write_pipe_point_files(const model_state& m) {
  std::FILE* f = open_stream(m.superjunction_output_fp);
  if (m.storm_sewer_flag && m.superlink_junc_flow_flag == 1 && f) {
    write_point_time_prefix(m, f, false);
    for (int j = 1; j <= m.sjunc_count; ++j)
      std::fprintf(f, "%16.8lf ", entry_or_zero(m.superjunction_flow, size_t(entry_or_zero(m.sjunc, size_t(j)))) * discharge_unit_factor(m));
    std::fputc('\n', f);
  }
  f = open_stream(m.superlink_node_output_fp);
  if (m.storm_sewer_flag && m.superlink_node_flow_flag == 1 && f) {
    write_point_time_prefix(m, f, false);
    for (int i = 1; i <= m.sl_location_count; ++i)
      std::fprintf(f, "%16.8lf ",
                   matrix_entry(m.superlink_node_flow, entry_or_zero(m.sl_node, size_t(i)), entry_or_zero(m.sl_link, size_t(i))) *
                       discharge_unit_factor(m));
    std::fputc('\n', f);
  }
  f = open_stream(m.drain_out_file);
  if (m.storm_drain_flag && m.drain_output_flag == 1 && m.drain_net && f) {
    write_point_time_prefix(m, f, false);
    const drain_network_record& d = *m.drain_net;
    for (int j = 1; j <= d.junctions; ++j)
      if (drain_outlet_kind(j <= d.inlet_type.cols() ? d.inlet_type[0][j] : 0))
        std::fprintf(f, "%16.8lf ", entry_or_zero(m.drain_junction_flow, size_t(j)) * discharge_unit_factor(m));
    std::fputc('\n', f);
  }
}

void write_channel_outlet_sediment(const model_state& m) {
  std::FILE* f = open_stream(m.sed_outlet_hydro_file);
  if (!m.soil_erosion_flag || !m.ov_sed || !m.chan_sed_transport_on || !f) return;
  const double time = hydrograph_time_column(m);
  if (m.continuous_run_on)
    std::fprintf(f, "%16.8lf", time);
  else if (!m.qout_cfs_on)
    std::fprintf(f, "%16.10lf", time);
  else
    std::fprintf(f, m.strict_julian_date ? "%16.8lf " : "%16.8lf", time);
  for_each_sediment_class(
      m, [&](int k) { std::fprintf(f, " %16.10lf", node_sediment(m, outlet_key(m), k) * discharge_unit_factor(m)); });
  std::fputc('\n', f);
  std::FILE* tss = open_stream(m.sed_outlet_tss_file);
  if (m.ov_sed->outlet_sed_tss_on && tss)
    std::fprintf(tss, "%16.4lf %16.4lf \n", time, node_tss(m, outlet_key(m)));
}

void write_sediment_point_files(const model_state& m) {
  if (!m.ov_sed || !m.chan_sed_transport_on) return;
  const auto key_of = [&](int i) {
    return size_t(entry_or_zero(m.slink, size_t(i))) * size_t(m.chan_node_extent) + size_t(entry_or_zero(m.snode, size_t(i)));
  };
  std::FILE* f = open_stream(m.sed_tss_hydrograph_location_fp);
  if (m.ov_sed->sed_hydro_locations_on && f) {
    write_point_time_prefix(m, f, false);
    for (int i = 1; i <= m.sed_hydrograph_point_count; ++i)
      for_each_sediment_class(m, [&](int k) {
        std::fprintf(f, "%16.10lf ", node_sediment(m, key_of(i), k) * discharge_unit_factor(m));
      });
    std::fputc('\n', f);
  }
  f = open_stream(m.sed_tss_loc_file);
  if (m.ov_sed->out_tss_loc_on && f) {
    write_point_time_prefix(m, f, false);
    for (int i = 1; i <= m.sed_hydrograph_point_count; ++i) std::fprintf(f, "%16.4lf", node_tss(m, key_of(i)));
    std::fputc('\n', f);
  }
}

void write_sediment_linknode_step(model_state& m) {
  std::FILE* f = open_stream(m.out_stream_sed_flux_fp);
  if (!m.channel_routing->routes_network || !m.chan_sed_transport_on || !m.ov_sed || m.nlinks < 1 || !f) return;
  // Per node the wash-load classes and the sand total summed in the layout's order, in cm3/s.
  std::vector<double> sum(size_t(m.nlinks + 1) * size_t(m.chan_node_extent) + 1, 0.0);
  for (int l = 1; l <= m.nlinks; ++l)
    for (int n = 1; n <= entry_or_zero(m.nx, size_t(l)); ++n) {
      const size_t key = size_t(l) * size_t(m.chan_node_extent) + size_t(n);
      if (key >= sum.size()) continue;
      for (int k = 1; k <= m.ov_sed->num_fine_classes; ++k) sum[key] += node_sediment(m, key, k) * 1000000.0;
      sum[key] += node_sediment(m, key, m.ov_sed->sand_total_slot()) * 1000000.0;
    }
  write_linknode_step(f, m.nlinks, m.nx.data(), printed_node_counts(m), m.ltype.data(), m.chan_sed_flux_series_step,
                      sum.data(), nullptr, m.chan_node_extent, 0, m.lake2link.data(),
                      m.lakes.lake_elev.empty() ? nullptr : m.lakes.lake_elev.data());
  m.chan_sed_flux_series_step++;
}

void write_superlink_series(model_state& m) {
  if (!m.storm_sewer_flag) return;
  if (std::FILE* f = open_stream(m.pipe_flow_fp); m.pipe_flow_flag && f)
    write_superlink_record(f, m.superlink_flow_series_step, m, m.superlink_pipe_flow, 0);
  if (std::FILE* f = open_stream(m.pipe_head_fp); m.pipe_head_flag && f)
    write_superlink_record(f, m.superlink_head_series_step, m, m.superlink_node_head, 1);
  if (std::FILE* f = open_stream(m.pipe_tile_fp); m.pipe_tile_flag && m.leaky_pipes_on && f)
    write_superlink_record(f, m.superlink_tile_series_step, m, m.superlink_tile_flow, 0);
}

// The soil column shown is the one of cell 45, when the grid has one; the file only reads it.
// The heading comes with the clock's start; a run that continues a checkpoint starts its own file
// steps past it, and heads that file too, so that the halves join as the other running files do.
void write_soil_temperature_line(const model_state& m) {
  std::FILE* f = open_stream(m.permafrost_temperature_fp);
  if ((!m.permafrost_gipl_flag && !m.multi_layer_infil_gipl_flag) || !f) return;
  if (m.elapsed_min < 1e-16 || (m.step_count > 0 && std::ftell(f) == 0)) {
    std::fputs("Time             Air Temp(C) ", f);
    for (size_t d = 0; d < m.gipl_output_depths.size(); ++d) std::fputs("Depth(m) Soil Temp(C)", f);
    std::fputc('\n', f);
  }
  std::fprintf(f, "%16.8lf %8.3lf ", m.continuous_run_on ? m.cur_julian : m.elapsed_min, m.hmet_temperature);
  constexpr int shown_cell = 45;
  const gipl_soil_table& g = m.gipl_state;
  const int type = m.cell_count >= shown_cell ? entry_or_zero(m.GIPL_soiltype, size_t(shown_cell)) : 0;
  if (type >= 1 && type <= g.type_count && size_t(type) < g.Depth.size()) {
    const std::vector<double>& depth = g.Depth[size_t(type)];
    for (int j = 1; j <= entry_or_zero(g.Dn_nums, size_t(type)) && size_t(j) < depth.size(); ++j)
      for (double shown : m.gipl_output_depths)
        if (shown == depth[size_t(j)])
          std::fprintf(f, "%8.4lf  %11.4lf", depth[size_t(j)], matrix_entry(m.perma_tem, shown_cell, j));
  }
  std::fputs(" \n", f);
}

namespace {

// The outlet's water at an output time, per nutrient constituent c: its concentration (g/m3) and
// the run's mass through the outlet so far (g, as the stream masses, so that a small basin's
// interval masses still show in the file's four decimals). With channel transport the outlet is the last
// node of the last link; without channels it is the outlet cell's overland water.
void outlet_water(const model_state& m, int c, double& conc, double& mass_so_far) {
  conc = 0.0;
  mass_so_far = 0.0;
  if (m.channel_routing->routes_network) {
    if (!m.chan_con_trans_on || m.nlinks < 1 || c > m.chan_node_conc.row_count) return;
    const size_t outlet = size_t(m.nlinks) * size_t(m.chan_node_extent) + size_t(entry_or_zero(m.nx, size_t(m.nlinks)));
    if (outlet < size_t(m.chan_slot_count)) conc = m.chan_node_conc.rows[c][outlet];
    if (size_t(c) < m.run_constituent_terms.size()) mass_so_far = 1000.0 * m.run_constituent_terms[size_t(c)].chan_out;
    return;
  }
  const double* row = checked_array_2d_row(m.ov_conc, c);
  if (row && m.outlet_cell >= 1 && m.outlet_cell <= m.cell_count) conc = row[m.outlet_cell];
  if (c <= m.OV_MASS_OUT.count) mass_so_far = 1000.0 * m.OV_MASS_OUT[c];
}

}  // namespace

void fill_tvx_outlet_values(model_state& m) {
  if (!m.tvx_state || m.first_type2_constituent < 1) return;
  for (int k = 0; k < 9; ++k) {
    double so_far = 0.0;
    outlet_water(m, m.first_type2_constituent + k, m.tvx_outlet_conc[k], so_far);
    m.tvx_outlet_mass[k] = so_far - m.tvx_outlet_mass_written[k];
    m.tvx_outlet_mass_written[k] = so_far;
  }
}

void add_nutrient_outlet_stores(model_state& m, std::vector<carried_store>& s) {
  if (!m.tvx_state || m.first_type2_constituent < 1) return;
  carried_store unwritten;
  unwritten.name = "tvx_outlet_mass_unwritten";
  unwritten.width = 9;
  unwritten.lo = 0.0;  // mass only leaves through the outlet
  unwritten.hi = carried::most_mass;
  unwritten.entries = [] { return size_t(1); };
  unwritten.make = [](size_t entries) { return entries == 1; };
  unwritten.get = [&m](size_t, int k) {
    double conc = 0.0, so_far = 0.0;
    outlet_water(m, m.first_type2_constituent + k, conc, so_far);
    return so_far - m.tvx_outlet_mass_written[k];
  };
  // The continuation's outlet books start from nothing: its first line takes these grams besides.
  unwritten.set = [&m](size_t, int k, double grams) {
    double conc = 0.0, so_far = 0.0;
    outlet_water(m, m.first_type2_constituent + k, conc, so_far);
    m.tvx_outlet_mass_written[k] = so_far - grams;
  };
  s.push_back(unwritten);
}

const carried_entry nutrient_outlet_entry{carried_part::overland_late, add_nutrient_outlet_stores};

void write_tvx_hydrograph_step(const model_state& m) {
  if (!m.tvx_state) return;
  const double time = m.continuous_run_on ? m.hydrograph_time : m.elapsed_min;
  for (int k = 0; k < 9; ++k) {
    if (m.tvx_state->out_hyd[k].flag != 1) continue;
    if (std::FILE* f = open_stream(m.tvx_hyd_conc_fp[k])) std::fprintf(f, "%16.8lf %11.4lf\n", time, m.tvx_outlet_conc[k]);
    if (std::FILE* f = open_stream(m.tvx_hyd_mass_fp[k])) std::fprintf(f, "%16.8lf %11.4lf\n", time, m.tvx_outlet_mass[k]);
  }
}

void write_contaminant_linknode_steps(model_state& m) {
  if (!m.chan_con_trans_on) return;
  for (int i = 1; i <= m.contam_chan_writer_count && size_t(i) < m.contaminant_writers.size(); ++i) {
    linknode_series_write_step(m.contaminant_writers[size_t(i)].chan_conc);
    linknode_series_write_step(m.contaminant_writers[size_t(i)].chan_mass_series);
  }
}

}  // namespace pluvo
