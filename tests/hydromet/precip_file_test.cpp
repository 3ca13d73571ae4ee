// The precipitation file reader's refusals: each bad file with its message and result.
#include <gtest/gtest.h>

#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "hydromet/precip_file.hpp"
#include "precip_fixture.hpp"

namespace {

using namespace precip_test;

// One input for the reader and what it must leave behind. An @ in the message stands for the
// file's path, known only once the file is written; the test replaces the first @ alone, so a
// message can name the path once.
struct bad_file {
  const char* name;
  std::string text;
  // The return value of read_precip_event: -1 where the file ends inside a record's date, 0 in the
  // other rows, whether or not the run stops.
  int result;
  bool stops;  // a format error: code 4000 reported, the run stops
  // The whole of stdout, compared character by character; an empty string means that the reader
  // must stay silent.
  std::string message;
};

const std::string head1 = "EVENT \"storm A\"\nNRGAG 1\nNRPDS 2\nCOORD 0 0 g1\n";

std::vector<bad_file> bad_files() {
  // Three rows depend on how their text is built. The NUL row passes the length 9 (the NUL, EVENT,
  // a blank, the a and the line end), because a plain C string would end at the NUL and leave the
  // file empty. The token-limit rows hold more than ten thousand words: one has 10001 after the
  // event title, the other has a single x, 20001 blanks and then 10001 more.
  return {
      {"two card kinds", head1 + "GAGES 2020 1 1 0 0 1\nRATES 2020 1 1 1 0 1\n", 0, true,
       "\nERROR:\n\nThere is a problem in the precipitation input file.\n"
       "More than one precipitation data card type has been specified.\n"
       "There may only be one of the following card types per event:\n\n"
       "     1) RADAR\n     2) GAGES\n     3) RATES\n\n"
       "Check the precipitation input file.  PLUVO exiting\n\n"},
      {"unknown card kind", head1 + "DEPTH 2020 1 1 0 0 1\n", 0, true,
       "\nERROR:\n\nThere is a problem in the precipitation input file.\n"
       "At least one precipitation data card type must be specified.\n"
       "There may only be one of the following card types per event:\n\n"
       "     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n\n"
       "Check the precipitation input file.  PLUVO exiting\n\n"},
      {"earlier date", head1 + "GAGES 2020 1 1 10 5 0\nGAGES 2020 1 1 10 4 1\n", 0, true,
       "\nERROR:\nThere is a data error in the precipitation file.  This error occurred in the\n"
       "EVENT titled:\n \"storm A\"\n"
       "On line no. 2, the given time of the recorded data is:    2020/1/1 10:04\n"
       "Which is earlier than the date/time on the previous line:  2020/1/1 10:05\n"
       "This error in your precipitation input file must be corrected before PLUVO\n"
       "can continue.  Program exiting on error.\n\n"
       "Record 2 of the event is line 6 of the precipitation file @.\n\n"},
      {"accumulation falls",
       "EVENT \"storm A\"\nNRGAG 1\nNRPDS 3\nCOORD 0 0 g1\n"
       "ACCUM 2020 1 1 0 0 0\nACCUM 2020 1 1 1 0 3\nACCUM 2020 1 1 2 0 2\n", 0, true,
       "\nERROR:\nThere is a data error in the precipitation file.  This error occurred in the\n"
       "EVENT titled:\n \"storm A\"\n"
       "On line no. 3, the accumulated precip. for gage number 1 is:  2.00000 mm\n"
       "Which is less than the accumulated precip. on the previous line:  3.00000 mm\n"
       "This error in your precipitation input file must be corrected before PLUVO\n"
       "can continue.  Accumulated precip is CUMULATIVE.  The values should increase\n"
       "monotonically.  Program exiting on error.\n\n"
       "Record 3 of the event is line 7 of the precipitation file @.\n\n"},
      {"coordinate card missing", "EVENT \"storm A\"\nNRGAG 2\nNRPDS 1\nCOORD 0 0 g1\n"
       "GAGES 2020 1 1 0 0 1 1\n", 0, true,
       "\nERROR: the event entitled:\n   \"storm A\"\nin the precipitation file @ gives NRGAG 2, but line 5 holds no "
       "COORD card for gauge 2 (x, y and the gauge's name).\nNRGAG must give the number of COORD cards, one for each "
       "gauge.\n\n"},
      {"gauge count out of range", "EVENT \"storm A\"\nNRGAG 0\nNRPDS 1\n", 0, true,
       "\nERROR: the NRGAG card of the event entitled:\n   \"storm A\"\n"
       "in the precipitation file @ gives 0; it must lie between 1 and 10000.\n\n"},
      {"gauge count is a word", "EVENT \"storm A\"\nNRGAG many\nNRPDS 1\n", 0, true,
       "\nERROR: the NRGAG card of the event entitled:\n   \"storm A\"\n"
       "on line 2 of the precipitation file @ gives \"many\", neither a gauge count nor FILES.\n\n"},
      {"saved as CSV", "EVENT,\"storm A\"\nNRGAG,1\nNRPDS,1\n", 0, true,
       "\nERROR: the NRGAG card of the event entitled:\n   ,\"storm A\"\n"
       "on line 2 of the precipitation file @ gives \",1\", neither a gauge count nor FILES.\n"
       "Its values are separated by commas (a file saved as CSV): separate them with blanks.\n\n"},
      {"value line short", head1 + "GAGES 2020 1 1 0 0 1\nGAGES 2020 1 1 1 0\n", 0, true,
       "\nERROR: record 2 of the event entitled:\n   \"storm A\"\non line 6 of the precipitation file @ gives 0 values, "
       "but NRGAG is 1: a record gives one value for each gauge.\n\n"},
      {"file ends inside the records", head1 + "GAGES 2020 1 1 0 0 1\n", 0, true,
       "\nERROR: the event entitled:\n   \"storm A\"\n"
       "in the precipitation file @ declares NRPDS 2 records, but only 1 follow it.\n\n"},
      {"file ends inside a record's date", head1 + "GAGES 2020 1 1 0 0 1\nGAGES 2020 1\n", -1, false,
       "\n last year 2020 last month 1 last day 1 last hour 0 last minute 0 \n"},
      {"file ends before the counts", "EVENT \"storm A\"\nNRGAG 1\n", 0, true,
       "\nERROR: the event entitled:\n   \"storm A\"\nin the precipitation file @ has no NRPDS card before the end "
       "of the file.\nAn event gives NRGAG and NRPDS after its EVENT card, before its gauges' COORD cards and its "
       "records.\n\n"},
      {"counts missing before the gauges", "EVENT \"storm A\"\nNRPDS 1\nCOORD 0 0 g1\nGAGES 2020 1 1 0 0 1\n", 0,
       true,
       "\nERROR: the event entitled:\n   \"storm A\"\nin the precipitation file @ has no NRGAG card before the COORD "
       "card on line 3.\nAn event gives NRGAG and NRPDS after its EVENT card, before its gauges' COORD cards and its "
       "records.\n\n"},
      // Words before the first EVENT card are a header; a control byte, or a byte glued to the card, is not.
      {"a NUL before the first event", std::string("\0EVENT a\n", 9), 0, true,
       "\nERROR: the precipitation file @ holds the byte 00 (NUL) on line 1, before its first EVENT card; the file "
       "begins with its first EVENT card.\n\n"},
      {"a Ctrl-Z line before the first event", "words\n\x1A\nEVENT a\n", 0, true,
       "\nERROR: the precipitation file @ holds the byte 1A (Ctrl-Z) on line 2, before its first EVENT card; the "
       "file begins with its first EVENT card.\n\n"},
      {"text after the last record", head1 + "GAGES 2020 1 1 0 0 1\nGAGES 2020 1 1 1 0 1\nthe end\n", 0, true,
       "\nERROR: the precipitation file @ holds \"the\" on line 7, after the last record of the event entitled:\n"
       "   \"storm A\"\nwhere only a further record or the next EVENT card may stand.\n\n"},
      {"no event card", "just some words\n", 0, false, ""},
      {"no event card within the token limit", std::string(10001 * 2, ' ').replace(0, 1, "x") +
       [] { std::string s; for (int i = 0; i < 10001; ++i) s += "x "; return s; }(), 0, true,
       "There is a problem with your rainfall input file.  PLUVO cannot\n"
       "find the first event card.  Check the format of the rainfall input for event 0\n"
       "file.\n\n\n"},
      {"no counts within the token limit",
       "EVENT \"storm A\"\n" + [] { std::string s; for (int i = 0; i < 10001; ++i) s += "x "; return s; }(),
       0, true,
       "\nThere is a problem with your rainfall input file.  PLUVO cannot\n"
       "find the NRPDS or NRGAG card for the event entitled:\n   \"storm A\"\n\n"
       "Check the format of the rainfall input file.\n\n"},
  };
}

// Calls the reader directly on a stream, so nothing of the event stepping is involved. Return
// value, text and stop flag are all checked because the first does not tell the outcomes apart: a
// file with no event card and one with a gauge count of 0 both return 0, but only the second
// prints a message and stops the run.
TEST(PrecipFile, BadFilesGiveTheirMessageAndResult) {
  for (const auto& c : bad_files()) {
    SCOPED_TRACE(c.name);
    pluvo::error_state = pluvo::error_state_record();
    // Like error_state, this counter belongs to the process; without the resets a row would start
    // from whatever the rows before it left.
    pluvo::event_cards_found = 0;
    pluvo::scratch_dir dir;
    const auto path = file_in(dir, "bad.gag", c.text);
    std::FILE* fp = std::fopen(path.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    auto m = make_grid(1, 1, 30.0);
    testing::internal::CaptureStdout();
    // The path goes along with the stream because the messages name the file.
    const int result = pluvo::read_precip_event(fp, *m, path.c_str());
    const std::string text = testing::internal::GetCapturedStdout();
    std::fclose(fp);
    std::string expected = c.message;
    // Rows without an @ keep their message as it is; the npos check is needed because replace
    // would throw at that position.
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text, expected);
    // Checked both ways: a file that merely ends inside a date, or has no event, must leave the
    // flag at 0.
    EXPECT_EQ(pluvo::error_state.error_terminate, c.stops ? 1 : 0);
  }
}

// An irregular layout that must still be read. Header words stand before the first card, and EVE
// is too short to be one. Cards are in lower or mixed case, lines end in CR LF, NRPDS comes before
// NRGAG with a stray word between them, the second gauge has no name, and the first record's
// second value stands on a line of its own.
TEST(PrecipFile, CardsInAnyCaseAndTheEventFieldsOfAGoodFile) {
  pluvo::scratch_dir dir;
  const auto path = file_in(dir, "good.gag",
                             "Some header words EVE\r\nEvents \"first\"\r\nnrpds 2 skip nrgag 2\r\n"
                             "coord 100.5 200.25 \"north gauge\"\r\nCoord 300 400\r\n"
                             "gages 05 6 1 10 0 1.5\r\n 2.5\r\nGAGES 2005 6 1 10 30 3 4\r\n\r\n\r\n");
  std::FILE* fp = std::fopen(path.c_str(), "r");
  auto m = make_grid(1, 1, 30.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(pluvo::read_precip_event(fp, *m, path.c_str()), 1);
  EXPECT_EQ(m->precip_gages_card, 1);
  EXPECT_EQ(pluvo::read_precip_event(fp, *m, path.c_str()), 0);  // only blank lines follow
  // Covers both reads: neither the odd layout nor the end of the file may print anything.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::fclose(fp);
  EXPECT_EQ(pluvo::error_state.error_terminate, 0);
  EXPECT_EQ(m->gauge_count, 2);
  EXPECT_EQ(m->precip_record_count, 2);
  // Gauges are numbered from 1, in the order of their COORD cards.
  EXPECT_EQ(m->gauge_x[1], 100.5);
  EXPECT_EQ(m->gauge_y[1], 200.25);
  EXPECT_EQ(m->gauge_x[2], 300.0);
  // A two-digit year has 1900 added, so 05 becomes 1905 and not 2005. Record 2 writes 2005 in
  // full, so the dates still ascend and the refusal of an earlier date does not apply.
  EXPECT_EQ(m->precip_dates[1].year, 1905);
  EXPECT_EQ(m->precip_dates[2].minute, 30);
  EXPECT_EQ(m->precip_table.rows[1][1], 1.5);
  // The first index is the gauge, the second the record: this is gauge 2 in record 1, the 2.5 on
  // the continued line. With the indices the other way round it would be 3.
  EXPECT_EQ(m->precip_table.rows[2][1], 2.5);
  EXPECT_EQ(m->precip_table.rows[2][2], 4.0);
  EXPECT_EQ(m->event_title, "s \"first\"");  // a long word is read five letters at a time
}

// Names must lose their quotes and the CR of a CR LF line end, since a name with a CR left on it
// would be a different file name. Quotes keep a name with a blank in one piece, as in "radar
// one.asc".
TEST(PrecipFile, RadarFileNamesKeepNoLineEnd) {
  pluvo::scratch_dir dir;
  pluvo::run_context context;
  // The parse appends a pair for [N], and the next line sets the value on that last pair, so the
  // order matters. With the value 2, radar[N].asc must come out as radar2.asc.
  pluvo::parse_replace_param_line(context, "[N] %d");
  context.replace_pair_list.back().int_value = 2;
  context.replace_pairs_active = true;
  // The reader gets no context argument, so this binding is what connects it to the one above. It
  // has to be a named object: a temporary would be gone at the end of the statement, before the
  // read.
  const pluvo::run_context_binding bound(context);
  const auto path = file_in(dir, "radar.gag",
                             "EVENT radar\r\nNRGAG FILES\r\nNRPDS 3\r\n"
                             "RADAR 2020 6 1 10 0 \"radar one.asc\"\r\n"
                             "RADAR 2020 6 1 10 15 radar[N].asc\r\n"
                             "RADAR 2020 6 1 10 30 radar3.asc\r\n");
  std::FILE* fp = std::fopen(path.c_str(), "r");
  auto m = make_grid(1, 1, 30.0);
  // The slots are made before the read. They are counted from 0, unlike gauges and records, which
  // start at 1.
  m->radar_filenames.assign(pluvo::radar_filename_slots, std::string());
  EXPECT_EQ(pluvo::read_precip_event(fp, *m, path.c_str()), 1);
  std::fclose(fp);
  EXPECT_EQ(m->precip_kind, 2);
  // NRGAG FILES gives no number; the gauge count becomes 1.
  EXPECT_EQ(m->gauge_count, 1);
  EXPECT_EQ(m->radar_filenames[0], "radar one.asc");
  EXPECT_EQ(m->radar_filenames[1], "radar2.asc");
  EXPECT_EQ(m->radar_filenames[2], "radar3.asc");
  // This slot lies past the three declared records and repeats the last name.
  EXPECT_EQ(m->radar_filenames[3], "radar3.asc");
}

// One event start set against a fixed span of hourly data. A result of 1 lets the run go on, even
// where a message is printed; 0 goes with the messages that announce the end of the program.
struct date_case {
  const char* name;
  long event[4];  // year, month, day, hour
  int result;
  const char* message;
};

// A start outside the data is reported by the coarsest unit that lies outside. A year or month
// beyond the span gives 0, a day or an hour beyond it a message and 1. So 2020-09-21 00:00, six
// hours after the end, counts as a day late, and 2019-12-31 23:00 as a year early, though it is
// about ten weeks before the start.
TEST(PrecipFile, EventStartInsideTheHourlyData) {
  // Hourly data from 2020-03-10 06:00 to 2020-09-20 18:00.
  const date_case cases[] = {
      {"inside", {2020, 5, 1, 0}, 1, ""},
      {"one hour early", {2020, 3, 10, 5}, 1,
       "\nRaingage data starts on hour 5 day 10 month 3 in year 2020\n"
       "while the hmet data begins on hour 6 day 10 of month 3 in year 2020\n"
       "Check your times and dates.\n"},
      {"one month early", {2020, 2, 10, 6}, 0,
       "\nRaingage Data starts in month 2 of 2020 while hmet data starts in\n"
       "month 3 of 2020\nProgram terminating.  Check your dates.\n"},
      {"a year late", {2021, 1, 1, 0}, 0,
       "\nRaingage Data starts in 2021, hydromet data ends in 2020.\n"
       "Program terminating.  Check your dates.\n"},
      {"a day early", {2020, 3, 9, 6}, 1,
       "\nRaingage data starts on day 9 of month 3 in year 2020\n"
       "while the hmet data begins on day 10 of month 3 in year 2020\nCheck your dates.\n"},
      {"an hour late", {2020, 9, 20, 19}, 1,
       "\nRaingage data starts on hour 19 day 20 month 9 in year 2020\n"
       "while the hmet data ends on hour 18 day 20 of month 9 in year 2020\n"
       "Check your times and dates.\n"},
      {"a month late", {2020, 10, 1, 0}, 0,
       "\nRaingage Data starts in month 10 of 2020 while hmet data ends in\n"
       "month 9 of 2020\nProgram terminating.  Check your dates.\n"},
      {"a year early", {2019, 12, 31, 23}, 0,
       "\nRaingage Data starts in 2019, hydromet data doesn't start until 2020.\n"
       "Program terminating.  Check your dates.\n"},
      {"a day late", {2020, 9, 21, 0}, 1,
       "\nRaingage data starts on day 21 of month 9 in year 2020\n"
       "while the hmet data ends on day 20 of month 9 in year 2020\nCheck your dates.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    // The first hour of the data, the last hour, then the event, each as year, month, day, hour.
    // All twelve are plain integers, so the compiler would not catch a swapped pair.
    const int r = pluvo::check_precip_hmet_dates(2020, 3, 10, 6, 2020, 9, 20, 18, c.event[0],
                                                 c.event[1], c.event[2], c.event[3]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(r, c.result);
  }
}

}  // namespace
