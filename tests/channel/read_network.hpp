#pragma once
// A project's channel input file and grid-stream file read through the real project reader, as
// the network set-up reads them, for a look at the record they fill.
#include <functional>
#include <string>

#include "channel/channel_input.hpp"
#include "common/error_state.hpp"
#include "record/model_state.hpp"
#include "run/whole_project.hpp"

namespace pluvo_test {

struct network_read {
  std::string out;
  bool stopped = false;
};

// Reads the channel file (and grid-stream file) of a project through the real reader, as the
// network set-up does; look sees the record when the reading succeeded.
inline network_read read_network(const std::string& project_cards,
                                 const std::function<void(pluvo::model_state&)>& look) {
  write_file("c.prj", "PLUVOPROJECT\n" + project_cards);
  bool failed = false;
  const set_up_result r = set_up_past_refusal("c.prj", [&](pluvo::model_state& m) {
    // The network set-up may have read the file already.
    if (m.nlinks == 0) {
      pluvo::read_chan_input(m);
      if (pluvo::error_state.error_code > 0) pluvo::report_error(pluvo::error_state);
      failed = pluvo::error_state.error_terminate != 0;
    }
    if (!failed && look) look(m);
  });
  return {r.out, r.stopped || failed};
}

// The same on the strip's grid with the files as given, under CHAN_EXPLIC.
inline network_read read_strip_network(const std::string& chn, const std::string& stm,
                                       const std::function<void(pluvo::model_state&)>& look = nullptr,
                                       const std::string& extra_cards = "") {
  write_strip_grid();
  write_file("c.chn", chn);
  write_file("c.stm", stm);
  return read_network(strip_cards() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n" + extra_cards, look);
}

}  // namespace pluvo_test
