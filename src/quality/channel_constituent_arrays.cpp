// The channel and lake constituent arrays of each run, made afresh with their starting values,
// and the constituent mass the channels hold when the routing starts.
#include "common/parallel_fill.hpp"
#include "quality/quality_services.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr int nutrient_water_species = 9;
// A node whose flow area is at most this holds no water (and no constituent mass).
constexpr double dry_area = 1e-16;

// Constituent c is one of the nine nutrient water species.
bool nutrient_species(const model_state& m, int c) {
  const int species = m.first_type2_constituent > 0 ? c - m.first_type2_constituent : -1;
  return species >= 0 && species < nutrient_water_species;
}

// Rows 1..constituents of a per-node list, made afresh: the nine nutrient water species take the
// nutrient module's own rows where it has them, every other constituent a zeroed row.
void rebuild_node_rows(model_state& m, checked_array_2d<double>& list, int which, int keys) {
  checked_array_2d_destroy(list);
  for (int c = 1; c <= m.num_constituents; ++c) {
    const int species = m.first_type2_constituent > 0 ? c - m.first_type2_constituent : -1;
    double* shared = species >= 0 && species < nutrient_water_species ? tvx_stream_row(m, species, which) : nullptr;
    if (shared) {
      double* one[2] = {nullptr, shared};
      checked_array_2d_append_rows(list, 1, one, keys - 1);
      continue;
    }
    checked_array_2d_grow_rows(list, 1, keys - 1);
    double* row = list.rows[list.row_count];
    for (int k = 0; k < keys; ++k) row[k] = 0.0;
  }
}

// The same for a per-lake list (lakes 0..nlakes + 1).
void rebuild_lake_rows(model_state& m, checked_array_2d<double>& list, int which) {
  checked_array_2d_destroy(list);
  const int last = m.nlakes + 1;
  for (int c = 1; c <= m.num_constituents; ++c) {
    const int species = m.first_type2_constituent > 0 ? c - m.first_type2_constituent : -1;
    double* shared = species >= 0 && species < nutrient_water_species ? tvx_lake_row(m, species, which) : nullptr;
    if (shared) {
      double* one[2] = {nullptr, shared};
      checked_array_2d_append_rows(list, 1, one, last);
      continue;
    }
    checked_array_2d_grow_rows(list, 1, last);
    double* row = list.rows[list.row_count];
    for (int k = 0; k <= last; ++k) row[k] = 0.0;
  }
}

void allocate_constituent_node_arrays(model_state& m, int classes) {
  const int n = m.num_constituents, keys = m.chan_slot_count;
  for (auto* t : {&m.chan_tvx_source, &m.conc_qlat, &m.chan_qlat_mass, &m.chan_node_decay_coef, &m.chan_mass,
                  &m.chan_gw_mass, &m.dissolved_chan_flux})
    t->assign(n, keys - 1);
  rebuild_node_rows(m, m.chan_node_conc, 0, keys);
  rebuild_node_rows(m, m.chan_node_mass, 1, keys);
  rebuild_node_rows(m, m.chan_disp, 2, keys);
  if (!m.sediment_contam) return;
  for (auto* t : {&m.chan_tot_node_mass, &m.chan_node_fraction_dissolved, &m.chan_node_sed_source_mass,
                  &m.attached_chan_flux})
    t->assign(n, keys - 1);
  const size_t per_class = size_t(n + 1) * size_t(keys) * size_t(classes + 1);
  for (auto* v : {&m.chan_sed_contam_node_conc, &m.chan_sed_fract_attached}) assign_fresh(*v, per_class);
}

void allocate_constituent_lake_arrays(model_state& m, int classes) {
  const int n = m.num_constituents, last = m.nlakes + 1;
  for (auto* t : {&m.lake_tvx_source, &m.lake_decay_coef, &m.lake_chan_inflow_mass, &m.lake_ov_inflow_mass,
                  &m.lake_decay_mass, &m.lake_precip_mass, &m.lake_gw_mass,
                  &m.lake_chan_outflow_mass, &m.lake_chan_exchange_mass})
    t->assign(n, last);
  rebuild_lake_rows(m, m.lake_con_conc, 0);
  rebuild_lake_rows(m, m.lake_con_mass, 1);
  assign_fresh(m.lake_con_mass_initial, size_t(n) + 1);
  if (!m.sediment_contam) return;
  for (auto* v : {&m.event_ov_lake_sed_contam_mass, &m.event_chan_lake_sed_contam_mass})
    assign_fresh(*v, size_t(n) + 1);
  for (auto* t : {&m.ov_lake_sed_source, &m.chan_lake_sed_source, &m.lake_tot_mass, &m.lake_settled_sed_mass,
                  &m.lake_sed_contam_source, &m.lake_fraction_dissolved})
    t->assign(n, last);
  const size_t per_class = size_t(n + 1) * size_t(last + 1) * size_t(classes + 1);
  for (auto* v : {&m.lake_sed_contam_conc, &m.lake_sed_fract_attached}) assign_fresh(*v, per_class);
}

// Decay, dispersion and concentration of the water in every channel node, and each lake's
// initial mass, which joins the run's initial mass of the constituent (kg).
void set_initial_constituent_state(model_state& m, int classes) {
  const double decay = m.chan_decay_coef / 86400.0;
  const double conc = m.init_chan_conc;
  for (int link = 1; link <= m.nlinks; ++link) {
    if (lake_or_structure(m, link)) continue;
    for (int node = 1; node <= m.nx[size_t(link)] && node <= m.max_nodes; ++node) {
      const int key = chan_key(m, link, node);
      // A channel hotstart has set the depths by now; the flow areas follow from them later, when
      // the routing starts and the initial mass is totalled from these concentrations.
      const bool wet = (size_t(key) < m.area.size() && m.area[size_t(key)] > dry_area) ||
                       (size_t(key) < m.chan_depth.size() && m.chan_depth[size_t(key)] > 0.0);
      for (int c = 1; c <= m.num_constituents; ++c) {
        m.chan_node_decay_coef[c][key] = decay;
        m.chan_disp.rows[c][key] = m.chan_disp_coef;
        // The nutrient species start from their own stream values.
        if (wet && !nutrient_species(m, c)) m.chan_node_conc.rows[c][key] = conc;
      }
    }
  }
  for (int link = 1; m.lakes_on && link <= m.nlinks; ++link) {
    if (!(m.ltype[size_t(link)] & ltype_lake)) continue;
    const int lake = m.ldex[size_t(link)];
    if (lake < 1 || lake > m.nlakes) continue;
    const double volume = size_t(lake) < m.lakes.lake_volume.size() ? m.lakes.lake_volume[size_t(lake)] : 0.0;
    for (int c = 1; c <= m.num_constituents; ++c) {
      const double mass = conc * volume;
      m.lake_con_conc.rows[c][lake] = conc;
      m.lake_con_mass.rows[c][lake] = mass;
      m.lake_con_mass_initial[size_t(c)] += mass / 1000.0;
      m.GLOBAL_MASS_INIT[c] += mass / 1000.0;
      m.lake_decay_coef[c][lake] = decay;
    }
  }
  if (!m.sediment_contam) return;
  for (size_t i = 0; i < m.chan_sed_fract_attached.size(); ++i)
    if (classes > 0 && i % size_t(classes + 1) != 0) m.chan_sed_fract_attached[i] = 0.33;
  for (size_t i = 0; i < m.lake_sed_fract_attached.size(); ++i)
    if (classes > 0 && i % size_t(classes + 1) != 0) m.lake_sed_fract_attached[i] = 0.33;
}

}  // namespace

void channel_constituents_follow_sediment(model_state& m) {
  if (m.chan_sed_transport_on && m.ov_sed && m.ov_sed->sed_constituent_mode == 2) m.chan_con_trans_on = 1;
}

void allocate_channel_constituents(model_state& m, int classes) {
  allocate_constituent_node_arrays(m, classes);
  if (m.lakes_on) allocate_constituent_lake_arrays(m, classes);
  set_initial_constituent_state(m, classes);
}

void total_initial_channel_constituents(model_state& m) {
  if (!(m.chan_con_trans_on && m.num_constituents > 0 && m.chan_node_mass.row_count >= m.num_constituents &&
        m.chan_node_conc.row_count >= m.num_constituents))
    return;
  m.chan_con_mass_initial.assign(size_t(m.num_constituents) + 1, 0.0);
  for (int link = 1; link <= m.nlinks; ++link) {
    if (lake_or_structure(m, link) || is_taken_by_lake(m.ltype[size_t(link)])) continue;
    const double dx = m.link_dx[size_t(link)];
    for (int node = 1; node <= m.nx[size_t(link)]; ++node) {
      const int key = chan_key(m, link, node);
      const double area = m.area[size_t(key)];
      for (int k = 1; k <= m.num_constituents; ++k) {
        double& mass = m.chan_node_mass.rows[k][key];
        double& conc = m.chan_node_conc.rows[k][key];
        if (area > dry_area) {
          mass = area * dx * conc;
        } else {
          mass = 0.0;
          conc = 0.0;
        }
        m.chan_con_mass_initial[size_t(k)] += mass / 1000.0;
        m.GLOBAL_MASS_INIT[k] += mass / 1000.0;
      }
    }
  }
}

}  // namespace pluvo
