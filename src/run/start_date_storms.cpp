// The storms a long-term run passes over at its START_DATE: those that end before it and the one
// under way at it are not part of the run (unless hotstarts that hold them continue it), and the
// run says so among its warnings.
#include <cstdio>

#include "common/julian.hpp"
#include "output/storm_numbers.hpp"
#include "record/model_state.hpp"
#include "run/clock.hpp"

namespace pluvo {

namespace {

double storm_end(const model_state& m, int32_t k) { return m.event_end_dates[size_t(k)]; }

// One warning for all the storms that end before the start: a run that starts years into its
// storm file says so once.
void name_storms_ended(model_state& m, int32_t count) {
  if (count < 1) return;
  char text[1400];
  const date_text start(m.cur_julian);
  if (count == 1)
    std::snprintf(text, sizeof text,
                  "Storm %d of %.500s (%s to %s) ends before START_DATE %s: the run holds only the storms that "
                  "begin at or after it, and the rain of that storm is not simulated.",
                  int(storm_file_number(m, 1)), m.precip_file.c_str(), date_text(event_start_date(m, 1)).text,
                  date_text(storm_end(m, 1)).text, start.text);
  else
    std::snprintf(text, sizeof text,
                  "The %d storms of %.500s from storm %d (%s) to storm %d (ending %s) end before START_DATE %s: the "
                  "run holds only the storms that begin at or after it, and the rain of those storms is not "
                  "simulated.",
                  int(count), m.precip_file.c_str(), int(storm_file_number(m, 1)),
                  date_text(event_start_date(m, 1)).text, int(storm_file_number(m, count)),
                  date_text(storm_end(m, count)).text, start.text);
  warn_of_storm(m, text);
}

void name_storm_under_way(model_state& m, int32_t k) {
  char text[1400];
  std::snprintf(text, sizeof text,
                "Storm %d of %.500s (%s to %s) is under way at START_DATE %s: the run holds only the storms that "
                "begin at or after it, and the rain of that storm is not simulated.",
                int(storm_file_number(m, k)), m.precip_file.c_str(), date_text(event_start_date(m, k)).text,
                date_text(storm_end(m, k)).text, date_text(m.cur_julian).text);
  warn_of_storm(m, text);
}

}  // namespace

void name_storms_before_start(model_state& m) {
  const int32_t before = m.start_event_index - 1;
  if (!m.continuous_run_on || !m.start_date_given || before < 1 || size_t(before) >= m.event_end_dates.size())
    return;
  m.storms_passed_over = before;
  const bool under_way = storm_end(m, before) > m.cur_julian + julian_hundredth_second;
  name_storms_ended(m, under_way ? before - 1 : before);
  if (under_way) name_storm_under_way(m, before);
}

}  // namespace pluvo
