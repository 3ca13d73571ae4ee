#pragma once
// Julian dates: every model time is a Julian day held as a double (day changes at noon).
// Offers: julian_date (calendar to Julian), calendar_from_julian (Julian to calendar,
// shifted by 0.01 s so a time just short of a whole second is not shown as the one before),
// whole_hour_at_or_before (the hour a time lies in),
// is_calendar_date / is_time_of_day (tests of dated input), days_in_month / day_of_year_of (the
// model's calendar), and ipow (a double to a signed integer power).
#include <cstdint>

namespace pluvo {

// 0.01 second in days: the tolerance within which two model times are the same.
constexpr double julian_hundredth_second = 1.1574074074074074e-7;

double julian_date(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   double seconds);

void calendar_from_julian(double julian, int32_t& year, int32_t& month, int32_t& day,
                          int32_t& hour, int32_t& minute, double& seconds);

// The whole hour a time lies in; a time within 0.01 s of a whole hour is returned as it is.
double whole_hour_at_or_before(double julian);

// The calendar dates and times of day that dated input may give: years 1 to 9999 of the
// Gregorian calendar (so the conversions stay far from the integer limits), a day that exists
// in its month, hours 0 to 23 and minutes 0 to 59.
constexpr int32_t first_calendar_year = 1;
constexpr int32_t last_calendar_year = 9999;
bool is_calendar_date(int32_t year, int32_t month, int32_t day);
bool is_time_of_day(int32_t hour, int32_t minute);

// Length of a month of the given year; February has 29 days in every year divisible by 4
// (the model's calendar has no century rule). A month outside 1..12 has no days.
int32_t days_in_month(int32_t year, int32_t month);

// Day of the year (1 on 1 January) by the same calendar.
int32_t day_of_year_of(int32_t year, int32_t month, int32_t day);

// x to the power n by repeated squaring; ipow(x, 0) is 1.
double ipow(double x, int32_t n);

}  // namespace pluvo
