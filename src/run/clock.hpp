#pragma once
// Calendar helpers of the simulation clock and the event table.
#include <cstdint>

namespace pluvo {

struct model_state;

// Julian start date of event k (1-based), or no_event_due when there is no such event.
double event_start_date(const model_state& m, int32_t k);

// A storm or a part of one the run passes over, or a card the run's end makes moot: said on the
// console and among the summary's warnings.
void warn_of_storm(model_state& m, const char* text);

// "year/month/day hour:minute" of a Julian date, for messages.
struct date_text {
  char text[40];
  explicit date_text(double julian);
};

// A time that the clock never reaches: nothing that waits for it happens.
constexpr double no_event_due = 1.0e30;
// The next time of the clocks that step with the weather's hours once its last hour is used.
constexpr double stopped_with_the_weather = -10.0;

// The four fields of a process timer: interval in seconds and days, last and next time.
struct timer {
  double& interval_s;
  double& interval;
  double& last;
  double& next;
};

#define PLUVO_TIMER(m, name) \
  ::pluvo::timer { m.name##_interval_s, m.name##_interval, m.name##_last_time, m.name##_next_time }

// The storms a long-term run's START_DATE passes over (those that end before it, the one under
// way at it), said among the warnings and kept for the names of its dry spells.
void name_storms_before_start(model_state& m);

void set_interval(timer t, double seconds);
void copy_timer(timer to, timer from);

}  // namespace pluvo
