// The weather takes up its cards: the long-term weather and snow switches, and the rain, uniform
// or from gauges. The families read the switches from the option block as the cards left them.
#include "hydromet/hydromet_phases.hpp"
#include "hydromet/precip_file.hpp"
#include "input/long_term_cards.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Uniform rain (precipitation kind 0) falls from the START_DATE and START_TIME of the project;
// gauge rain (kind 1) is interpolated by inverse distance or by Thiessen polygons.
void set_rain(model_state& m) {
  m.rain_thiessen_on = 0;
  m.rain_inv_distance_on = 0;
  if (m.precip_type == 0) {
    m.uniform_rain_duration = double(m.rain_duration);
    set_event_start(m, date_record{m.start_year, m.start_month, m.start_day, m.start_hour});
    m.rain_on = 1;
  } else if (m.precip_type == 1) {
    m.rain_on = 0;
    if (m.rain_interp == 0) m.rain_inv_distance_on = 1;
    if (m.rain_interp == 1) m.rain_thiessen_on = 1;
  }
}

}  // namespace

void set_hydromet_parameters(model_state& m) {
  set_aside_long_term_cards(m);
  set_rain(m);
}

}  // namespace pluvo
