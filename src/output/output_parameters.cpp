// The outputs take up what of their cards they settle: the map output kind and the exchange
// files of the OMBA coupling, which live in its exchange folder. The output files and the map
// switches are read from the option block as the cards left them.
#include <string>

#include "output/basin_water.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

const char* const exchange_folder = "exchange";

std::string exchange_path(const std::string& name) { return std::string(exchange_folder) + "/" + name; }

void set_omba_exchange(model_state& m) {
  m.omba_control_file = exchange_path(m.omba_file);
  m.moist_to_omba_path = exchange_path(m.moist_to_omba_file);
  m.ksat_to_omba_path = exchange_path(m.ksat_to_omba_file);
  m.rough_to_omba_path = exchange_path(m.rough_to_omba_file);
  m.poros_to_omba_path = exchange_path(m.poros_to_omba_file);
  m.omba_soil_moisture_file = exchange_path(m.moist_from_omba_file);
  m.omba_ksat_file = exchange_path(m.ksat_from_omba_file);
  m.omba_roughness_file = exchange_path(m.rough_from_omba_file);
}

void set_map_outputs(model_state& m) {
  m.map_output_on = 0;
  m.map_output_type2 = 0;
  m.map_type_zero_on = 0;
  if (m.map_type == 0) m.map_type_zero_on = 1;
  if (m.map_type == 1) m.map_output_on = 1;
  if (m.map_type == 2) m.map_output_on = m.map_output_type2 = 1;
}

}  // namespace

void set_output_parameters(model_state& m) {
  set_omba_exchange(m);
  set_map_outputs(m);
}

void take_basin_book_owners(model_state& m, basin_book_owners owners) { m.basin_owners = owners; }

}  // namespace pluvo
