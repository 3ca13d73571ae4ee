// The output family's part of the option checks.
#include "output/output_options.hpp"

#include <cstdint>

#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Steps of length step_s in the given minutes, truncated.
int32_t steps_in(double minutes, double step_s) { return static_cast<int32_t>(60.0 / step_s * minutes); }

}  // namespace

void set_write_steps(model_state& m) {
  m.hyd_write_steps = steps_in(m.hyd_freq, m.time_step);
  m.map_write_steps = steps_in(m.map_freq, m.time_step);
}

void settle_channel_discharge_map(model_state& m) {
  if (m.chan_explic_on != 1) m.map_out_chan_discharge = 0;
}

}  // namespace pluvo
