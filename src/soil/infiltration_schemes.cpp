// The table of infiltration methods: the row that answers for each method the cards can choose.
#include <iterator>

#include "record/model_state.hpp"
#include "soil/infiltration_methods.hpp"

namespace pluvo {

namespace {

const infiltration_method_row no_infiltration_method{no_infiltration};

// By number: no method first, then each method in the order of its row.
#define PLUVO_INFILTRATION_ROW(keyword, code, row) &row,
const infiltration_method_row* const method_rows[] = {&no_infiltration_method,
                                                      PLUVO_INFILTRATION_METHODS(PLUVO_INFILTRATION_ROW)};
#undef PLUVO_INFILTRATION_ROW

}  // namespace

const infiltration_method_row& infiltration_row(infiltration_method method) {
  const auto at = static_cast<std::size_t>(method);
  return at < std::size(method_rows) ? *method_rows[at] : no_infiltration_method;
}

const infiltration_scheme& infiltration_entry(infiltration_method method) { return infiltration_row(method).entry; }

void settle_infiltration_method(model_state& m) { m.infiltration = &infiltration_entry(m.inf_method); }

const soil_method_keeps& method_keeps(const model_state& m) { return infiltration_row(m.inf_method).keeps; }

}  // namespace pluvo
