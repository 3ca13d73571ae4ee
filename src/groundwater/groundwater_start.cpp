// The water in the aquifer at the start of a run.
#include "common/parallel_fill.hpp"
#include "groundwater/carried_aquifer.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The water content kept by the ground between a soil column and the water table, as a share of
// the aquifer's porosity. The aquifer's porosity is its drainable porosity: a falling table
// releases exactly that, and the water the drained pores keep never moves, so it belongs to
// neither store. Any other share would have the aquifer pay that water to the ground above as the
// table falls (and take it back as it rises): the table would move as if its specific yield were
// larger than the one given.
constexpr double gw_moisture_factor = 0.0;

}  // namespace

void book_starting_groundwater(model_state& m, bool accounting_columns) {
  const int32_t n = m.cell_count;
  // The surface and the water table trade water from the start where the soil's set-up found
  // the table at the ground.
  if (m.exfil_cells_present) m.exfil_on = 1;
  if (accounting_columns && m.water_table_flag && m.gw_simulation_on)
    for (int32_t j = 1; j <= n; ++j) {
      const size_t c = size_t(j);
      if (holds(m.elevgw, j) && !(m.elevation[c] - m.elevgw[c] <= 0.0) && holds(m.gw_inf_redist_theta, j) &&
          holds(m.gw_porosity, j))
        m.gw_inf_redist_theta[c] = m.gw_porosity[c] * gw_moisture_factor;
    }
  m.gw_volume_initial = aquifer_water_volume(m);
}

double aquifer_water_volume(const model_state& m) {
  const int32_t n = m.cell_count;
  const double area = m.cell_size * m.cell_size;
  double volume = 0.0;
  const bool gw = m.gw_simulation_on && holds(m.elevgw, n) && holds(m.bottom_elev, n) &&
                  holds(m.gw_porosity, n);
  for (int32_t j = 1; j <= n && gw; ++j) {
    const size_t c = size_t(j);
    volume += (m.elevgw[c] - m.bottom_elev[c]) * m.gw_porosity[c] * area;
  }
  return volume;
}

void note_aquifer_water_for_balance(model_state& m) {
  m.gw_volume_balanced = m.sacramento_flag ? 0.0 : aquifer_water_volume(m);
}

}  // namespace pluvo
