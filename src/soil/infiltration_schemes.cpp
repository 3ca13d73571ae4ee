// The table of infiltration methods: the entry that answers for each method the cards can choose.
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

const infiltration_scheme& infiltration_entry(infiltration_method method) {
  switch (method) {
    case infiltration_method::none: return no_infiltration;
    case infiltration_method::green_ampt: return green_ampt_scheme;
    case infiltration_method::green_ampt_redistribution: return redistribution_scheme;
    case infiltration_method::layered_green_ampt: return layered_green_ampt_scheme;
    case infiltration_method::richards: return richards_scheme;
  }
  return no_infiltration;
}

void settle_infiltration_method(model_state& m) { m.infiltration = &infiltration_entry(m.inf_method); }

}  // namespace pluvo
