// The table of infiltration methods: the row that answers for each method the cards can choose.
#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

namespace {

const infiltration_method_row no_infiltration_method{no_infiltration};

}  // namespace

const infiltration_method_row& infiltration_row(infiltration_method method) {
  switch (method) {
    case infiltration_method::none: return no_infiltration_method;
    case infiltration_method::green_ampt: return green_ampt_method;
    case infiltration_method::green_ampt_redistribution: return redistribution_method;
    case infiltration_method::layered_green_ampt: return layered_green_ampt_method;
    case infiltration_method::richards: return richards_method;
  }
  return no_infiltration_method;
}

const infiltration_scheme& infiltration_entry(infiltration_method method) { return infiltration_row(method).entry; }

void settle_infiltration_method(model_state& m) { m.infiltration = &infiltration_entry(m.inf_method); }

const soil_method_keeps& method_keeps(const model_state& m) { return infiltration_row(m.inf_method).keeps; }

}  // namespace pluvo
