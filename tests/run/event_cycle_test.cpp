// The cycle of storms as a table: the stage before, what happened, the stage after, and the
// books closed (an event's summary written, the dry spell's books then due).
#include <gtest/gtest.h>

#include <memory>

#include "overland/overland_water.hpp"
#include "record/model_state.hpp"
#include "run/event_cycle.hpp"

namespace {

using pluvo::event_stage;
using pluvo::model_state;

// Each value stands for one call in the test's switch: storm_begins, rain_ends, event_closes or
// run_ends.
enum class happening { storm_due, rain_over, water_passed, run_over };

struct transition_case {
  const char* name;
  event_stage before;
  int event_number;  // of three
  happening what;
  event_stage after;
  // Compared with both events_done and dry_spell_books. Each row makes one call on a fresh state,
  // so the count is 0 or 1.
  int events_closed;
  // True only in the rows where run_ends is called: closing the last storm's event moves the stage
  // to after_last_storm but leaves the run going.
  bool run_over;
};

// Builds a new state for every row, so no count or stage carries over from the row before.
std::unique_ptr<model_state> cycle_at(event_stage stage, int event_number) {
  auto m = std::make_unique<model_state>();
  m->long_term = m->continuous_run_on = 1;
  m->run_end_julian = pluvo::run_end_open;
  // With three events, number 3 is the last: closing event 1 from its recession leads to
  // dry_spell, closing event 3 to after_last_storm.
  m->event_count = 3;
  m->event_number = event_number;
  m->stage = stage;
  m->cell_count = 4;
  m->cell_size = 10.0;
  // One more than the four cells, which are numbered from 1, so that index 4 exists.
  pluvo::size_cell_water(*m, 5);
  m->cur_julian = 2452001.0;
  return m;
}

TEST(EventCycle, EachTransitionClosesTheBooksItEnds) {
  // A storm that comes while another event is open closes that one first: from recession or storm
  // the count is 1, from dry_spell 0. The run's end likewise closes an open event, and the stage
  // it leaves depends on the event number: event 2 of 3 gives dry_spell, event 3 after_last_storm.
  const transition_case cases[] = {
      {"the first storm", event_stage::before_first_storm, 0, happening::storm_due, event_stage::storm, 0, false},
      {"a storm after a dry spell", event_stage::dry_spell, 1, happening::storm_due, event_stage::storm, 0, false},
      {"a storm while the last one's runoff runs", event_stage::recession, 1, happening::storm_due,
       event_stage::storm, 1, false},
      {"a storm while the last one still rains", event_stage::storm, 1, happening::storm_due, event_stage::storm,
       1, false},
      {"the rain stops", event_stage::storm, 1, happening::rain_over, event_stage::recession, 0, false},
      {"no rain to stop in a recession", event_stage::recession, 1, happening::rain_over, event_stage::recession, 0,
       false},
      {"no rain to stop in a dry spell", event_stage::dry_spell, 1, happening::rain_over, event_stage::dry_spell, 0,
       false},
      {"the storm's water passed", event_stage::recession, 1, happening::water_passed, event_stage::dry_spell, 1, false},
      {"the last storm's water passed", event_stage::recession, 3, happening::water_passed,
       event_stage::after_last_storm, 1, false},
      {"nothing to close before the first storm", event_stage::before_first_storm, 0, happening::water_passed,
       event_stage::before_first_storm, 0, false},
      {"nothing to close after the last storm", event_stage::after_last_storm, 3, happening::water_passed,
       event_stage::after_last_storm, 0, false},
      {"the run ends in a storm", event_stage::storm, 2, happening::run_over, event_stage::dry_spell, 1, true},
      {"the run ends in a recession", event_stage::recession, 3, happening::run_over, event_stage::after_last_storm,
       1, true},
      {"the run ends in a dry spell", event_stage::dry_spell, 2, happening::run_over, event_stage::dry_spell, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = cycle_at(c.before, c.event_number);
    // The calls may print to the console; the text is caught and dropped, as only the state is
    // checked here.
    testing::internal::CaptureStdout();
    switch (c.what) {
      case happening::storm_due: pluvo::storm_begins(*m); break;
      case happening::rain_over: pluvo::rain_ends(*m); break;
      case happening::water_passed: pluvo::event_closes(*m, true); break;
      case happening::run_over: pluvo::run_ends(*m, true); break;
    }
    // Ends the capture before the next row starts its own, since GoogleTest allows one stdout
    // capture at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->stage, c.after);
    EXPECT_EQ(m->events_done, c.events_closed);
    // An event's close leaves the books of the dry spell that follows it due.
    EXPECT_EQ(m->dry_spell_books, c.events_closed);
    EXPECT_EQ(pluvo::run_over(*m), c.run_over);
  }
}

}  // namespace
