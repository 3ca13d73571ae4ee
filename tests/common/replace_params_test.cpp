/*
 * Tests the replacement of bracketed keys in input lines by values that differ from run to run. A
 * pair file gives each key a C-style format, and a value file gives one line of values per run,
 * picked by run_index. Both are read into a run_context, pairs first, because the values are
 * matched to the keys by position and checked by their type. Lines are then substituted through
 * that context, which also counts the replacements for the listings. Refused values set the global
 * error_state, which a test must reset before it checks it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The three keys cover the three types: [N] is real (1), [R] is a whole number (0) and [L] is text
// (2). Words before the brackets are ignored, and the quotes around a format are optional.
const char* const pair_file =
    "3\n"
    "  manning [N] \"%6.4lf\"\n"
    "rows [R] %d\n"
    "label [L] \"%s\"\n";

// Loads pairs and the value line of run index into a fresh context; returns the console output.
std::string load(pluvo::run_context& context, const std::string& pairs, const std::string& values, int index) {
  // A new context drops the pairs, values and counts of an earlier load. The results of the two
  // readers are not checked here, so a failed load shows only in the returned output or in later
  // checks.
  context = pluvo::run_context();
  write_file("pairs.txt", pairs);
  write_file("values.txt", values);
  // The value reader uses the index to choose its line, so it must be set before that call.
  context.run_index = index;
  // Google Test allows one capture of standard output at a time, so load must not be called while
  // another is running.
  testing::internal::CaptureStdout();
  pluvo::read_replace_param_file(context, "pairs.txt");
  pluvo::read_replace_value_file(context, "values.txt");
  return testing::internal::GetCapturedStdout();
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The length is compared first because the unsigned subtraction would wrap for a text shorter
  // than the tail, and compare would then throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string substituted(pluvo::run_context& context, const char* text, int capacity = 25000) {
  std::vector<char> line(size_t(capacity) + 8, '#');  // guard bytes beyond the buffer
  // The text and its terminator must fit in capacity, or this copy itself would overwrite the
  // guard bytes.
  std::strcpy(line.data(), text);
  pluvo::replace_params_in_line(context, line.data(), capacity);
  for (size_t i = size_t(capacity); i < line.size(); i++) EXPECT_EQ(line[i], '#') << "written beyond the buffer";
  return line.data();
}

TEST(ReplacePairFile, PairsTypesAndMalformedLines) {
  scratch_dir dir;
  const struct {
    const char* label;
    std::string file;
    int result;
    std::vector<std::string> keys;
    std::vector<int> types;
    std::string console;
  } cases[] = {
      {"three pairs", pair_file, 0, {"[N]", "[R]", "[L]"}, {1, 0, 2}, ""},
      {"no pairs", "0\n", 0, {}, {}, ""},
      {"blank lines after the count", "1\n\n  \n[K] %5.1f\n", 0, {"[K]"}, {1}, ""},
      {"last brackets make the key", "1\nold [X] and [KEY] %d\n", 0, {"[KEY]"}, {0}, ""},
      {"file ends early",
       "3\n[A] %d\n[B] %d\n",
       -1,
       {"[A]", "[B]"},
       {0, 0},
       "Error: unexpected end of parameter list file after 2 parameters. Expecting 3\n"},
      {"no count", "many\n[A] %d\n", -1, {}, {}, "Error: unable to read the number of parameters in the parameter list file\n"},
      {"no brackets, skipped but counted",
       "2\nA %d\n[B] %d\n",
       0,
       {"[B]"},
       {0},
       "Error: Improperly formatted line in the replacement parameter file\nline:A %d\n"},
      {"closing bracket first", "1\n]A[ %d\n", 0, {}, {},
       "Error: Improperly formatted line in the replacement parameter file\nline:]A[ %d\n"},
      {"no type letter",
       "1\n[A] %x\n",
       0,
       {},
       {},
       "Error: Improperly formatted line in the replacement parameter file\nline:[A] %x\n"
       "---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n"},
      {"two conversions",
       "1\n[A] \"%d%d\"\n",
       0,
       {},
       {},
       "Error: Improperly formatted line in the replacement parameter file\nline:[A] \"%d%d\"\n"
       "---> The format %d%d must hold exactly one conversion, and it must be an integer conversion such as \"%d\"\n"},
      {"number format that reads as text",
       "1\n[A] \"%4.2lf days\"\n",
       0,
       {},
       {},
       "Error: Improperly formatted line in the replacement parameter file\nline:[A] \"%4.2lf days\"\n"
       "---> The format %4.2lf days must hold exactly one conversion, and it must be a text conversion \"%s\"\n"},
      {"extra argument taken by a star",
       "1\n[A] \"%*d\"\n",
       0,
       {},
       {},
       "Error: Improperly formatted line in the replacement parameter file\nline:[A] \"%*d\"\n"
       "---> The format %*d must hold exactly one conversion, and it must be an integer conversion such as \"%d\"\n"},
  };
  // One context serves all cases without a reset, so each read must replace the list of the one
  // before. The case with no pairs would otherwise still hold the three keys of the first case.
  pluvo::run_context context;
  for (const auto& c : cases) {
    write_file("pairs.txt", c.file);
    testing::internal::CaptureStdout();
    // A malformed line is reported and skipped but uses up one of the counted lines, and the read
    // still returns 0. A missing count or an early end returns -1, and the pairs read up to then
    // stay in the list. A format must hold one conversion that suits its type, since a second one
    // or a star would take an argument beyond the single value.
    const int result = pluvo::read_replace_param_file(context, "pairs.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
    // Stops the test on a wrong size, because the loop below indexes both lists together.
    ASSERT_EQ(context.replace_pair_list.size(), c.keys.size()) << c.label;
    for (size_t i = 0; i < c.keys.size(); i++) {
      EXPECT_EQ(context.replace_pair_list[i].key, c.keys[i]) << c.label;
      EXPECT_EQ(context.replace_pair_list[i].key_length, int(c.keys[i].size())) << c.label;
      EXPECT_EQ(context.replace_pair_list[i].type, c.types[i]) << c.label;
    }
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(pluvo::read_replace_param_file(context, "missing.txt"), -1);
  EXPECT_TRUE(ends_with(testing::internal::GetCapturedStdout(), "Error: unable to open the replace parameter file.\n"));
}

TEST(ReplaceValues, LineOfTheRunIndex) {
  scratch_dir dir;
  const struct {
    const char* label;
    const char* values;
    int index;
    const char* expected;
  } cases[] = {
      {"first line", "0.035 12 wet\n0.05 20 dry\n", 0, "0.0350 12 wet"},
      {"second line", "0.035 12 wet\n0.05 20 dry\n", 1, "0.0500 20 dry"},
      {"commas and quotes", "0.035 12 wet\n0.05,20,\"very dry\"\n", 1, "0.0500 20 very dry"},
  };
  pluvo::run_context context;
  for (const auto& c : cases) {
    load(context, pair_file, c.values, c.index);
    EXPECT_TRUE(context.replace_pairs_active) << c.label;
    // Values come out in the key's format: 0.05 under %6.4lf becomes 0.0500. Commas separate
    // values as blanks do, and quotes keep "very dry" one value.
    EXPECT_EQ(substituted(context, "[N] [R] [L]"), c.expected) << c.label;
  }
  // A run past the last line is refused, naming the file and its lines: it would repeat the last
  // line's values under its own number.
  for (const auto& [values, lines] : {std::pair{"0.035 12 wet\n0.05 20 dry\n", "2 lines"}, {"0.035 12 wet\n", "1 line"}}) {
    context.run_index = 2;
    write_file("values.txt", values);
    const std::string out = pluvo::printed_by([&] { EXPECT_EQ(pluvo::read_replace_value_file(context, "values.txt"), -1); });
    EXPECT_NE(out.find(std::string("Error: The value file values.txt holds ") + lines +
                       "; this run takes line 3 (REPLACE_LINE, or the run's number in a batch).\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1);
    // The flag is global. Left at 1, it would make the next check pass even if that read set
    // nothing.
    pluvo::error_state = pluvo::error_state_record();
  }
  // A word or a number with text after it is never a value of 0 or of its digits, and a line short
  // of a key's value never runs that key as 0 or an empty text: refused naming the key, the line
  // and the text.
  for (const auto& [values, message] :
       {std::pair{"0.035 12 wet\n0.07\n", "Error: Line 2 of the value file values.txt ends before the value of key [R].\n"},
        {"0.035 12 wet\n0.05x 20 dry\n",
                  "Error: The value of key [N] on line 2 of the value file values.txt is \"0.05x\", which is not a "
                  "number.\n"},
        {"0.035 12 wet\n0.05 twenty dry\n",
         "Error: The value of key [R] on line 2 of the value file values.txt is \"twenty\", which is not a whole "
         "number.\n"},
        {"0.035 12 wet\nnan 20 dry\n",
         "Error: The value of key [N] on line 2 of the value file values.txt is \"nan\", which is not a number.\n"}}) {
    // Index 1 picks the second line, and the first line is valid in each case, so a refusal can
    // only come from the line the run uses. In the first case 0.07 goes to [N] and nothing is left
    // for [R].
    context.run_index = 1;
    write_file("values.txt", values);
    const std::string out = pluvo::printed_by([&] { EXPECT_EQ(pluvo::read_replace_value_file(context, "values.txt"), -1); });
    // Searches for the message instead of comparing the whole output, so other text around it does
    // not matter.
    EXPECT_NE(out.find(message), std::string::npos) << out;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1);
    pluvo::error_state = pluvo::error_state_record();
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(pluvo::read_replace_value_file(context, "missing.txt"), -1);
  EXPECT_TRUE(ends_with(testing::internal::GetCapturedStdout(), "Error: unable to open the value file missing.txt"));
  EXPECT_TRUE(context.replace_pairs_active);  // stays as it was
  // Freeing must clear both the list and the active flag, which the failed read above left set.
  pluvo::free_replace_params(context);
  EXPECT_FALSE(context.replace_pairs_active);
  EXPECT_TRUE(context.replace_pair_list.empty());
}

TEST(ReplaceInLine, KeysValuesAndUnknownKeys) {
  scratch_dir dir;
  pluvo::run_context context;
  // The value of [SELF] holds its own key, so a search that went back over inserted text would
  // never end. [B] is five characters wide, so 2.5 is stored with a leading blank as " 2.50".
  load(context, "3\n[A] %d\n[SELF] %s\n[B] %5.2f\n", "7 \"x[SELF]y\" 2.5\n", 0);
  const struct {
    const char* line;
    const char* expected;
    int count;
    const char* console;
  } cases[] = {
      {"GRIDSIZE [A] [B]", "GRIDSIZE 7  2.50", 2, ""},
      {"[A][A]", "77", 2, ""},
      {"name [SELF] end", "name x[SELF]y end", 1, ""},  // a value is not searched again
      {"[C] and [A]", "[C] and 7", 1, "Error: unable to match replace pair: [C] and [A]\n"},
      {"no keys", "no keys", 0, ""},
      {"[", "[", 0, "Error: unable to match replace pair: [\n"},
  };
  for (const auto& c : cases) {
    // The count adds up over calls, so it is set back to check each line alone.
    context.replace_count = 0;
    testing::internal::CaptureStdout();
    // An unknown key or a lone bracket is reported and left in the text, and the search goes on
    // behind it: in "[C] and [A]" the second key is still replaced and counted.
    EXPECT_EQ(substituted(context, c.line), c.expected) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.line;
    EXPECT_EQ(context.replace_count, c.count) << c.line;
  }
  // A value that would not fit is refused and the buffer is left whole.
  testing::internal::CaptureStdout();
  // The result would need 2 characters for ab, 5 for the value and 1 for the terminator, 8 in a
  // buffer of 7.
  EXPECT_EQ(substituted(context, "ab[B]", 7), "ab[B]");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: the replacement value does not fit in the line, key left in place: ab[B]\n");
  // One character less fills the 7 bytes exactly, so the limit must count the terminator and
  // refuse nothing that fits.
  EXPECT_EQ(substituted(context, "a[B]", 7), "a 2.50");
}

TEST(ReplaceListings, ValuesAndUse) {
  scratch_dir dir;
  pluvo::run_context context;
  load(context, pair_file, "0.035 12 wet\n", 0);
  // Uses [R] twice and [N] once, which gives the total of 3 below and leaves [L] as the key listed
  // with No.
  substituted(context, "[R] [R] [N]");
  pluvo::checked_file summary;
  ASSERT_TRUE(pluvo::checked_file_open(summary, "summary.txt", 'w'));
  testing::internal::CaptureStdout();
  // With 0 as the last argument both listings go to the summary and to the console. They differ
  // only in the indent of the keys, two blanks in the file and one on the console.
  pluvo::print_replacement_values(context, summary, 0);
  pluvo::print_replacement_values_run(context, summary, 0);
  const std::string console = testing::internal::GetCapturedStdout();
  // Closing writes out what is still buffered, so it must come before the file is read back.
  pluvo::checked_file_close(summary);
  EXPECT_EQ(read_file("summary.txt"),
            "\nUsing replacement values:\n  [N]            = 0.0350\n  [R]            = 12\n  [L]            = wet\n\n"
            "\nTotal times a value was replaced: 3\n\n\nWas replacement value used?:\n"
            "  [N]            = Yes\n  [R]            = Yes\n  [L]            = No\n\n");
  EXPECT_EQ(console,
            "\nUsing replacement values:\n [N]            = 0.0350\n [R]            = 12\n [L]            = wet\n\n"
            "\nTotal times a value was replaced: 3\n\n\nWas replacement value used?:\n"
            " [N]            = Yes\n [R]            = Yes\n [L]            = No\n\n");
  // Printing the use of the values also resets the count, so the next run starts from 0.
  EXPECT_EQ(context.replace_count, 0);
  testing::internal::CaptureStdout();
  pluvo::print_replacement_values_run(context, summary, 1);  // silent, and the summary is closed
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
