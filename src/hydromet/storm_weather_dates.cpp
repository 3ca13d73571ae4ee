// Whether a storm's start lies inside the hourly weather the run reads: a storm outside its
// year stops the run, a day or an hour outside only warns.
#include <cstdio>

#include "hydromet/precip_file.hpp"

namespace pluvo {

namespace {

struct hour_date {
  long year, month, day, hour;
};

void print_terminating() { std::fputs("Program terminating.  Check your dates.\n", stdout); }

// Compares the event's start with one end of the hourly data (edge "starts"/"begins" for the
// first record, "ends"/"ends" for the last); later is +1 for the last record, -1 for the first.
// 0 stop, 1 go on (a day or hour outside only warns), -1 nothing to say.
int compare_with_data_edge(const hour_date& event, const hour_date& data, int later,
                           const char* month_word, const char* day_word) {
  if (event.year != data.year) return -1;
  if ((event.month - data.month) * later > 0) {
    std::printf("\nRaingage Data starts in month %ld of %ld while hmet data %s in\n", event.month,
                event.year, month_word);
    std::printf("month %ld of %ld\n", data.month, data.year);
    print_terminating();
    return 0;
  }
  if (event.month != data.month) return -1;
  if ((event.day - data.day) * later > 0) {
    std::printf("\nRaingage data starts on day %ld of month %ld in year %ld\n", event.day,
                event.month, event.year);
    std::printf("while the hmet data %s on day %ld of month %ld in year %ld\n", day_word,
                data.day, data.month, data.year);
    std::fputs("Check your dates.\n", stdout);
    return 1;
  }
  if (event.day == data.day && (event.hour - data.hour) * later > 0) {
    std::printf("\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n", event.hour,
                event.day, event.month, event.year);
    std::printf("while the hmet data %s on hour %ld day %ld of month %ld in year %ld\n", day_word,
                data.hour, data.day, data.month, data.year);
    std::fputs("Check your times and dates.\n", stdout);
    return 1;
  }
  return -1;
}

}  // namespace

int check_precip_hmet_dates(long hmet_year, long hmet_month, long hmet_day, long hmet_hour,
                            long last_year, long last_month, long last_day, long last_hour,
                            long event_year, long event_month, long event_day, long event_hour) {
  if (event_year < hmet_year) {
    std::printf("\nRaingage Data starts in %ld, hydromet data doesn't start until %ld.\n",
                event_year, hmet_year);
    print_terminating();
    return 0;
  }
  if (event_year > last_year) {
    std::printf("\nRaingage Data starts in %ld, hydromet data ends in %ld.\n", event_year,
                last_year);
    print_terminating();
    return 0;
  }
  const hour_date event{event_year, event_month, event_day, event_hour};
  const int first = compare_with_data_edge(event, {hmet_year, hmet_month, hmet_day, hmet_hour}, -1,
                                           "starts", "begins");
  if (first >= 0) return first;
  const int last = compare_with_data_edge(event, {last_year, last_month, last_day, last_hour}, 1,
                                          "ends", "ends");
  return last >= 0 ? last : 1;
}

}  // namespace pluvo
