// The channel nodes' state carried in full digits by the channel hotstart's companion.
#include "run/hotstart_channel_state.hpp"

#include <cmath>
#include <cstdio>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// Every slot of a node array, laid out by the network's set-up.
carried_store nodes(const char* name, std::vector<double>& v) {
  carried_store s;
  s.name = name;
  s.lo = -1e7;
  s.hi = 1e7;
  s.entries = [&v] { return v.size(); };
  s.make = [&v](size_t entries) { return entries == v.size(); };
  s.get = [&v](size_t e, int) { return v[e]; };
  s.set = [&v](size_t e, int, double x) { v[e] = x; };
  return s;
}

}  // namespace

std::vector<carried_store> channel_companion_stores(model_state& m) {
  if (!m.chan_explic_on) return {};
  return {nodes("chan_yp", m.yp), nodes("chan_qp", m.qp)};
}

void take_up_channel_state(model_state& m, const std::string& path, const stored_set& held) {
  // The files hold six decimals: a node that differs by more was rewritten since.
  const auto it = held.find("chan_yp");
  bool matches = it != held.end() && it->second.width == 1 && it->second.entries == m.yp.size();
  for (size_t k = 0; matches && k < m.yp.size(); ++k) matches = std::fabs(it->second.values[k] - m.yp[k]) <= 6e-7;
  if (!matches) {
    char text[1400];
    std::snprintf(text, sizeof text, "Note: The hotstart state %.1000s is not used (the channel hotstart no longer "
                  "matches it); the run starts from the channel files alone.\n", path.c_str());
    write_log_message(m.summary_fp.is_open() ? m.summary_fp.stream : nullptr, text);
    return;
  }
  std::string why, missing;
  take_up_carried_stores(path, held, channel_companion_stores(m), why, missing);
}

}  // namespace pluvo
