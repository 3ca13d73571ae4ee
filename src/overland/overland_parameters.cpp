// The overland flow takes up its cards: the scheme, the roughness, the boundaries, the lakes,
// dikes and low spots it reads.
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

void set_overland_parameters(model_state& m) {
  m.overland.ov_boundary_on = m.ov_boundary;
  m.overland.ov_xy_boundary_on = m.xybdy_ov_input_on;
  m.overland.ov_xy_stage_on = m.xybdy_ov_stage_on;
  if (m.snow_darcy_flag) m.overland.snow_darcy_value = m.snow_darcy;
  m.overland.manning_n_on = m.manning_n_flag;
  m.overland.manning_n_value = m.manning_n;
  m.overland.ov_bmp_on = m.ov_BMP;
  m.overland.snow_no_infiltrate_on = m.snow_no_infiltrate;
  m.overland.snow_roughness_on = m.snow_roughness_flag;
  m.overland.snow_darcy_on = m.snow_darcy_flag;
  m.overland.overland_scheme = m.overtype;
  m.overland.overland_lakes_on = m.overland_lake_map_flag;
  m.overland.overland_lake_map_path = m.overland_lake_map_file;
  m.overland.overland_lake_file_path = m.overland_lake_file;
  m.overland.dike_map_path = m.dike_map_file;
  m.overland.lowspot_path = m.lowspot_file;
  m.overland.max_courant_number_value = m.max_courant_number;
  m.overland.roughness_path = m.roughness_file;
}

}  // namespace pluvo
