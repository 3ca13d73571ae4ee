// Every file family's numbers read whole by the one number reader, run through the built program
// on a project: a decimal comma, a NUL inside a number, a hexadecimal or a whole number past 32
// bits is refused with its message (byte for byte), exit status 1, and no input file changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "run/bad_project_fixture.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// A project in the working directory: its files and the name of its project file.
struct project_source {
  std::function<void()> write;
  const char* project;
};

void copy_folder(const std::filesystem::path& from) {
  for (const auto& entry : std::filesystem::directory_iterator(from))
    if (entry.is_regular_file()) write_file(entry.path().filename().string(), read_file(entry.path().string()));
}

const project_source small_project{[] { bad_project::write_project(bad_project::good_project()); }, "p.prj"};
const project_source demo{[] { pluvo_test::copy_demo_project("TOT_TIME 30"); }, "demo.prj"};
const project_source demo_sediment{[] { pluvo_test::copy_example("demo-sediment"); }, "demo_sediment.prj"};
const project_source demo_contaminant{[] { pluvo_test::copy_example("demo-contaminant"); }, "demo_contaminant.prj"};
const project_source strip_sacramento{
    [] { copy_folder(std::filesystem::path(PLUVO_TEST_DATA) / "fuzz" / "projects" / "strip-sacramento"); }, "w.prj"};
const project_source strip_aquifer{
    [] { copy_folder(std::filesystem::path(PLUVO_TEST_DATA) / "fuzz" / "projects" / "strip-aquifer"); }, "w.prj"};
const project_source strip_weather{
    [] { copy_folder(std::filesystem::path(PLUVO_TEST_DATA) / "fuzz" / "projects" / "strip-weather-richards"); },
    "w.prj"};
const project_source strip_sewer{
    [] { copy_folder(std::filesystem::path(PLUVO_TEST_DATA) / "fuzz" / "projects" / "strip-sewer"); }, "w.prj"};

// Replaces the first occurrence of from in the file (to may hold a NUL).
std::function<void()> edit(const char* file, const std::string& from, const std::string& to) {
  return [=] {
    std::string text = read_file(file);
    const size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << from << " is not in " << file;
    else text.replace(at, from.size(), to);
    write_file(file, text);
  };
}

std::function<void()> and_then(std::function<void()> a, std::function<void()> b) {
  return [=] {
    a();
    b();
  };
}

struct number_case {
  const char* name;
  const project_source* source;
  std::function<void()> spoil;
  std::string message;
  const char* options = "";
};

std::ostream& operator<<(std::ostream& o, const number_case& c) { return o << c.name; }

class NumberReader : public ::testing::TestWithParam<number_case> {};

TEST_P(NumberReader, RefusesTheNumberNamingItAndLeavesEveryInputAsItWas) {
  const number_case& c = GetParam();
  pluvo_test::scratch_dir dir;
  c.source->write();
  c.spoil();
  std::map<std::string, std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.is_regular_file()) inputs[entry.path().filename().string()] = read_file(entry.path().string());
  int status = -1;
  const std::string out = pluvo_test::run_bounded(
      std::string(PLUVO_BINARY) + " " + c.options + " " + c.source->project + " 2>&1", status);
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_EQ(status, 1) << out;
  for (const auto& [name, text] : inputs) EXPECT_EQ(read_file(name), text) << name << " was changed";
}

const std::string nul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Families, NumberReader,
    ::testing::Values(
        // The project file: a NUL ends no number (TOT_TIME "1<NUL>20" would run one minute).
        number_case{"project_card_with_a_nul", &small_project, edit("p.prj", "TOT_TIME 2\n", "TOT_TIME 1" + nul + "20\n"),
                    "Error: Project card TOT_TIME gives 1<NUL>20; the card takes a whole number.\n"},
        number_case{"project_card_in_hexadecimal", &small_project, edit("p.prj", "MANNING_N 0.05\n", "MANNING_N 0x1E\n"),
                    "Error: Project card MANNING_N on line 15 of the project file p.prj gives \"0x1E\", which is not a "
                    "number; the card takes one.\n"},
        number_case{"project_count_past_32_bits", &small_project, edit("p.prj", "OUTROW 3\n", "OUTROW 4294967299\n"),
                    "Error: Project card OUTROW gives 4294967299; the card takes a whole number.\n"},
        // A batch's value line shorter than its pair file: the missing key would run as 0.
        number_case{"value_line_short_of_a_key", &small_project,
                    and_then(edit("p.prj", "MANNING_N 0.05\n",
                                  "REPLACE_PARAMS r.par\nREPLACE_VALS r.val\nMANNING_N [N]\nRETENTION [R]\n"),
                             [] {
                               write_file("r.par", "2\n[N] \"%.3lf\"\n[R] \"%.1lf\"\n");
                               write_file("r.val", "0.05\n0.05 2\n");
                             }),
                    "Error: Line 1 of the value file r.val ends before the value of key [R].\n", "-b2"},
        // The channel input file: "389,067702" would be 389 and the rest the next value.
        number_case{"channel_elevation_with_a_decimal_comma", &demo, edit("luxa.chn", "ELEV 389.067702", "ELEV 389,067702"),
                    "is \"389,067702\", which is not a number (a decimal comma: write 389.067702).\n"},
        // Words after a card's values are read by no reader: refused naming the card, not passed over.
        number_case{"channel_elevation_with_a_word_after_it", &demo,
                    edit("luxa.chn", "ELEV 389.067702\n", "ELEV 389.067702 extra\n"),
                    "Error: Line 65 of the channel input file luxa.chn holds \"extra\" after the value of card ELEV, "
                    "which takes no more; no reader reads it (remove it).\n"},
        number_case{"channel_connect_with_a_link_past_its_count", &demo,
                    edit("luxa.chn", "CONNECT 1 4 0\n", "CONNECT 1 4 0 7\n"),
                    "Error: Line 9 of the channel input file luxa.chn holds \"7\" after the 3 values of card CONNECT, "
                    "which takes no more; no reader reads it (remove it).\n"},
        // A structure card: "3,5" would be a crest of 3 m.
        number_case{"structure_card_with_a_decimal_comma", &demo_sediment,
                    edit("luxa.chn", "CREST_LENGTH 3\n", "CREST_LENGTH 3,5\n"),
                    "is \"3,5\", which is not a number (a decimal comma: write 3.5).\n"},
        // Mapping-table rows whose values feed a process: "20x" would give its cells a source of 20 or 0.
        number_case{"contaminant_row_with_a_typo", &demo_contaminant,
                    edit("demo.cmt", "Cropland                                                                      0 20 1",
                         "Cropland                                                                      0 20x 1"),
                    "Error: Value 2 of row 1 (id 1) of the CONTAMINANT_TRANSPORT table of the mapping-table file "
                    "demo.cmt is \"20x\", not a number (a row's values begin at column 87).\n"},
        // A value given twice moves every later one a column on: the row's extra value is named.
        number_case{"contaminant_row_with_a_value_given_twice", &demo_contaminant,
                    edit("demo.cmt", "Cropland                                                                      0 20 1",
                         "Cropland                                                                      0 20 20 1"),
                    "Error: Row 1 (id 1) of the CONTAMINANT_TRANSPORT table of the mapping-table file demo.cmt holds "
                    "\"0\" after its 8 values; the table takes 8 (a value given twice moves every later one a column "
                    "on).\n"},
        number_case{"soil_erosion_row_with_a_typo", &demo_sediment,
                    edit("demo.cmt", "Pasture                                                                       40 ",
                         "Pasture                                                                       40x "),
                    "Error: Value 1 of row 2 (id 2) of the SOIL_EROSION_PROPS table of the mapping-table file "
                    "demo.cmt is \"40x\", not a number (a row's values begin at column 87).\n"},
        // Decimal commas in the other files, each named as one: read as two values, every later value
        // of the line would be a column off ("0,5" a sand of diameter 0 binding 5).
        number_case{"sediments_row_with_a_decimal_comma", &demo_sediment, edit("demo.cmt", "2.65 0.5 0.1", "2.65 0,5 0.1"),
                    "Error: Value 2 of row 1 of the SEDIMENTS table of the mapping-table file demo.cmt is \"0,5\" (a "
                    "decimal comma: write 0.5), not a number (a row's values begin at column 41).\n"},
        number_case{"contaminant_row_with_a_decimal_comma", &demo_contaminant,
                    edit("demo.cmt", "Cropland                                                                      0 20 1",
                         "Cropland                                                                      0 20,5 1"),
                    "Error: Value 2 of row 1 (id 1) of the CONTAMINANT_TRANSPORT table of the mapping-table file "
                    "demo.cmt is \"20,5\" (a decimal comma: write 20.5), not a number (a row's values begin at column "
                    "87).\n"},
        number_case{"gauge_value_with_a_decimal_comma", &demo, edit("demo_storm.gag", "12 15   2.0", "12 15   2,5"),
                    "on line 8 of the precipitation file demo_storm.gag gives gauge 1 \"2,5\" (a decimal comma: write "
                    "2.5), which is not a number.\n"},
        number_case{"kal_pressure_with_a_decimal_comma", &strip_weather,
                    edit("met.kal", "2020 6 1 1 29.92", "2020 6 1 1 29,92"),
                    "Error: Value 5 (pressure) on line 2 of the KAL weather file met.kal is \"29,92\", which is not a "
                    "number (a decimal comma: write 29.92).\n"},
        number_case{"pipe_node_with_a_decimal_comma", &strip_sewer,
                    edit("s.sl", "NODE 1 10.2 10.10", "NODE 1 10,2 10.10"), "Error: Value 2 of NODE on line 7 of the pipe network file s.sl is \"10,2\", which is not a number (a "
                    "decimal comma: write 10.2).\n"},
        // A number out of its range: a negative share of sand would make sediment from nothing.
        number_case{"soil_erosion_fraction_out_of_range", &demo_sediment,
                    edit("demo.cmt", "0.2 0.3 0.5 0.2", "0.2 -2147483648 0.5 0.2"),
                    "Error: Value 6 of row 3 (id 3) of the SOIL_EROSION_PROPS table of the mapping-table file demo.cmt "
                    "is -2.14748e+09; a size class's fraction lies from 0 to 1.\n"},
        // The Sacramento parameter file: "0,5" would be 0.
        number_case{"sacramento_value_with_a_decimal_comma", &strip_sacramento, edit("sac.txt", "lzfpc 0.5", "lzfpc 0,5"),
                    "Error: the value \"0,5\" of card lzfpc on line 20 of sac.txt is not a number (a decimal comma: "
                    "write 0.5).\n"},
        // The channel hotstart list: a bad line would be passed over and its node start dry.
        number_case{"hotstart_list_line_with_a_word", &strip_aquifer, edit("h.lst", "1 2 0.2 0.0", "1 2 0.2x 0.0"),
                    "Error: The depth on line 2 of the channel hotstart file h.lst is \"0.2x\", which is not a "
                    "number.\n"},
        number_case{"hotstart_list_depth_with_a_decimal_comma", &strip_aquifer, edit("h.lst", "1 2 0.2 0.0", "1 2 0,2 0.0"),
                    "Error: The depth on line 2 of the channel hotstart file h.lst is \"0,2\", which is not a number (a "
                    "decimal comma: write 0.2).\n"},
        number_case{"hotstart_list_line_cut_short", &strip_aquifer, edit("h.lst", "1 2 0.2 0.0", "1 2 0.2"),
                    "Error: Line 2 of the channel hotstart file h.lst ends before the discharge.\n"}),
    [](const ::testing::TestParamInfo<number_case>& info) { return std::string(info.param.name); });

}  // namespace
