/*
 * Checks the table of project cards, the classifier that turns a line into a card code, and the
 * reader that stores a project file in three blocks. The table tests walk project_card_table
 * directly. The reader tests use the ProjectFile fixture: read writes a text to p.prj, runs
 * read_project_file on new blocks and returns them, and card puts the format line in front first.
 * Cards also change global state, such as error_state, quiet_console, thread_count and the
 * folders, so the tests reset or restore it where later checks depend on it.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/elevation_series.hpp"
#include "common/error_state.hpp"
#include "common/process.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/time_series.hpp"
#include "input/project_cards.hpp"
#include "input/project_card_table.hpp"
#include "input/project_file.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo::card_form;
using pluvo::option_files_block;
using pluvo::precip_options_block;
using pluvo::run_parameters_block;
using pluvo_test::scratch_dir;
using pluvo_test::write_file;

// The three blocks as one project file leaves them.
struct blocks {
  option_files_block o;
  run_parameters_block r;
  precip_options_block p;
};

class ProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is global and the card SUPER_QUIET turns it on, so it is cleared before and after
    // each test.
    pluvo::quiet_console = false;
  }
  void TearDown() override {
    pluvo::quiet_console = false;
  }

  // Writes text as the project file and reads it; console output goes to out.
  blocks read(const std::string& text, std::string* out = nullptr, int silent = 0) {
    // The file is overwritten at each call, so one test can read many texts. The error state is
    // not reset here: after a read that is meant to fail, the test must clear it before the next
    // one.
    write_file("p.prj", text);
    blocks b;
    // The capture covers the read alone and is ended before the function returns, since the test
    // library allows only one capture of standard output at a time.
    testing::internal::CaptureStdout();
    pluvo::read_project_file("p.prj", b.o, b.r, b.p, silent);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return b;
  }
  blocks card(const std::string& line, std::string* out = nullptr) {
    return read("PLUVOPROJECT\n" + line + "\n", out);
  }

  // The test library builds a new fixture for each test, so no test sees the files of another.
  scratch_dir dir;
};

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(ProjectCardTable, HoldsEveryKeywordOnceWithItsCodes) {
  const auto table = pluvo::project_card_table();
  // Adding a card changes this count, and perhaps the lists of unused and shared codes below as
  // well.
  EXPECT_EQ(table.size(), 471u);

  std::map<int, std::vector<std::string>> by_code;
  std::set<std::string> keywords;
  for (const auto& c : table) {
    by_code[c.code].push_back(c.keyword);
    // Compared in upper case because the reader matches keywords in any case: two rows that differ
    // only in case would be one keyword twice.
    EXPECT_TRUE(keywords.insert(upper(c.keyword)).second) << c.keyword;
    EXPECT_GE(c.code, 0);
    EXPECT_LE(c.code, pluvo::highest_card_code);
  }
  // The comparison works both ways: it fails when a code in use loses its last row and when one of
  // the five gaps is filled.
  std::set<int> missing;
  for (int code = 0; code <= pluvo::highest_card_code; ++code)
    if (!by_code.count(code)) missing.insert(code);
  EXPECT_EQ(missing, (std::set<int>{57, 215, 368, 446, 448}));

  std::set<std::vector<std::string>> pairs;
  // Keywords that share a code are two names of one card. Within a pair they keep the order of the
  // table, so swapping two rows fails the test too, while the order of the pairs does not matter.
  // The ignored code groups unrelated words and is checked on its own below.
  for (const auto& [code, names] : by_code)
    if (names.size() > 1 && code != pluvo::ignored_card_code) pairs.insert(names);
  const std::set<std::vector<std::string>> expected = {
      {"CHAN_EXPLIC", "DIFFUSIVE_WAVE"},         {"DIKE_MAP", "EMBANKMENT"},
      {"OV_INIT_DEPTH", "READ_OV_HOTSTART"},     {"SACRAMENTO", "SACRAMENTO_PARS"},
      {"GW_FLUXBOUNDTABLE", "GW_FLUX_BOUNDTABLE"}, {"SOIL_CON_TRANS", "SOIL_CONTAM"},
      {"REPLACE_FOLDER", "OUTPUT_FOLDER"},       {"PROJECT_FOLDER", "PROJECT_PATH"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(by_code[pluvo::ignored_card_code],
            (std::vector<std::string>{"VOK", "METRIC", "SIMULATION_INPUT"}));
}

// The form alone fixes which fields a row may name: an integer_flag row must have a flag and an
// integer but neither a file name nor a real. A row whose form is none of those listed must name
// no field at all.
TEST(ProjectCardTable, EachRowNamesTheFieldsItsFormStores) {
  for (const auto& c : pluvo::project_card_table()) {
    const bool name = c.form == card_form::file || c.form == card_form::file_flag;
    const bool flag = c.form == card_form::file_flag || c.form == card_form::flag ||
                      c.form == card_form::integer_flag || c.form == card_form::real_flag;
    const bool integer = c.form == card_form::integer || c.form == card_form::integer_flag;
    const bool real = c.form == card_form::real || c.form == card_form::real_flag;
    EXPECT_EQ(c.name.present(), name) << c.keyword;
    EXPECT_EQ(c.flag.present(), flag) << c.keyword;
    EXPECT_EQ(c.integer.present(), integer) << c.keyword;
    EXPECT_EQ(c.real.present(), real) << c.keyword;
  }
}

// Every keyword, in any case, classifies to its own code: no keyword shadows another, and a
// keyword matches only as a whole token.
TEST(ProjectCardTable, EveryKeywordClassifiesToItsOwnCode) {
  for (const auto& c : pluvo::project_card_table()) {
    std::string lower = c.keyword;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& k : {std::string(c.keyword), lower}) {
      std::vector<char> line(k.begin(), k.end());
      // A blank, a comma and a tab must each end the keyword.
      for (const char* tail : {" 7", ",x", "\tq"}) {
        // The classifier takes a buffer it may write to, so each call gets its own copy.
        std::vector<char> l(line);
        l.insert(l.end(), tail, tail + std::strlen(tail));
        // Only a pointer is passed, so the text needs its terminating zero.
        l.push_back('\0');
        EXPECT_EQ(pluvo::classify_project_card(l.data(), 1), c.code) << k;
      }
    }
  }
  // One letter too many or too few is no match. Comments, an empty line and a line of separators
  // give the same code as an unknown word.
  for (const char* unknown : {"TIMESTEPS", "TIMESTE", "#TIMESTEP", "  # TIMESTEP 5", "", "  ,  "}) {
    // The + 1 copies the terminating zero too, so even the empty text gives a buffer of one
    // character.
    std::vector<char> l(unknown, unknown + std::strlen(unknown) + 1);
    EXPECT_EQ(pluvo::classify_project_card(l.data(), 1), pluvo::ignored_card_code) << unknown;
  }
}

// One card of each argument form, with and without its argument.
TEST_F(ProjectFile, RegularFormsStoreTheirArguments) {
  // One card line and the fields to look at after it has been read.
  struct form_case {
    const char* line;
    std::function<void(const blocks&)> check;
  };
  // A missing argument is no error here. A file card then stores an empty name, but still sets its
  // flag if it has one; a number card stores 0, which also replaces a default, so a bare M_RIVER
  // turns 1.0 into 0.0. A number is read as far as it goes: 0.6x gives 0.6. A plain flag card does
  // not look at its value, so LONG_TERM 0 sets 1.
  const form_case cases[] = {
      {"WATERSHED_MASK mask.asc", [](const blocks& b) { EXPECT_EQ(b.o.watershed_mask_file, "mask.asc"); }},
      {"WATERSHED_MASK", [](const blocks& b) { EXPECT_EQ(b.o.watershed_mask_file, ""); }},
      {"ALBEDO alb.asc",
       [](const blocks& b) {
         EXPECT_EQ(b.o.albedo_file, "alb.asc");
         EXPECT_EQ(b.o.albedo_flag, 1);
       }},
      {"ALBEDO",
       [](const blocks& b) {
         EXPECT_EQ(b.o.albedo_file, "");
         EXPECT_EQ(b.o.albedo_flag, 1);
       }},
      {"GW_FLUX_BOUNDTABLE t.txt",
       [](const blocks& b) {
         // One card may write to two blocks: the name goes to the option files and the flag to the
         // run parameters.
         EXPECT_EQ(b.o.gw_fluxboundtable_file, "t.txt");
         EXPECT_EQ(b.r.gw_fluxboundtable_flag, 1);
       }},
      {"LONG_TERM 0", [](const blocks& b) { EXPECT_EQ(b.o.long_term, 1); }},
      {"ROWS 12", [](const blocks& b) { EXPECT_EQ(b.r.rows, 12); }},
      {"ROWS", [](const blocks& b) { EXPECT_EQ(b.r.rows, 0); }},
      {"FLUSH_BUFFER 250",
       [](const blocks& b) {
         EXPECT_EQ(b.o.flush_buffer_flag, 1);
         EXPECT_EQ(b.o.flush_buffer, 250);
       }},
      {"SOIL_EROSION",
       [](const blocks& b) {
         EXPECT_EQ(b.o.soil_erosion_flag, 1);
         EXPECT_EQ(b.o.soil_erosion, 0);  // the reader's default 1 is replaced
       }},
      {"TIMESTEP 30", [](const blocks& b) { EXPECT_EQ(b.r.timestep, 30.0); }},
      {"TIMESTEP", [](const blocks& b) { EXPECT_EQ(b.r.timestep, 0.0); }},
      {"M_RIVER", [](const blocks& b) { EXPECT_EQ(b.o.m_river, 0.0); }},
      {"M_RIVER 0.6x", [](const blocks& b) { EXPECT_EQ(b.o.m_river, 0.6); }},
      {"GMT -6",
       [](const blocks& b) {
         // The flag tells a given offset of 0 from a card that was left out.
         EXPECT_EQ(b.r.gmt_flag, 1);
         EXPECT_EQ(b.r.gmt, -6.0);
       }},
      {"RAIN_INTENSITY 12.5", [](const blocks& b) { EXPECT_EQ(b.p.rain_intensity, 12.5); }},
      {"MAPPING_TABLE \"my table.idx\" extra",
       [](const blocks& b) { EXPECT_EQ(b.o.mapping_table_file, "my table.idx"); }},
      {"OV_BMP", [](const blocks& b) { EXPECT_EQ(b.o.ov_BMP, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    c.check(card(c.line));
    EXPECT_EQ(pluvo::error_state.error_code, 0);
  }
}

TEST_F(ProjectFile, KeywordsMatchInAnyCaseAndWithAnySeparator) {
  // Separators may be mixed and repeated, and blanks before the keyword are skipped.
  for (const char* line : {"TIMESTEP 30", "timestep\t30", "TimeStep,30", "  TIMESTEP , 30"})
    EXPECT_EQ(card(line).r.timestep, 30.0) << line;
}

TEST_F(ProjectFile, TheFormatLineAloneGivesTheReadersDefaults) {
  // The second text has no line end, so a last line without one must be accepted. The third adds
  // an empty line, a comment and an ignored card, none of which may change a default.
  for (const char* format : {"PLUVOPROJECT\n", "FLUMOXPROJECT", "PLUVOPROJECT\n\n# note\nVOK 3\n"}) {
    SCOPED_TRACE(format);
    const blocks b = read(format);
    const option_files_block& o = b.o;
    EXPECT_EQ(o.m_river, 1.0);
    EXPECT_EQ(o.m_lake, 10.0);
    EXPECT_EQ(o.event_min_q, 0.1);
    EXPECT_EQ(o.soil_moist_depth, 0.4);
    EXPECT_EQ(o.max_courant_number, 0.04);
    EXPECT_EQ(int(o.overtype), 2);
    EXPECT_EQ(o.richards_weight, 1.0);
    EXPECT_EQ(o.richards_dtheta_max, 0.0025);
    EXPECT_EQ(o.richards_k_option, 2);
    EXPECT_EQ(o.richards_iter_max, 1);
    EXPECT_EQ(o.richards_upper_option, 1);
    EXPECT_EQ(o.aquifer_delta_z, -999.9);
    EXPECT_EQ(o.soil_erosion, 1);
    EXPECT_EQ(o.gw_timestep, 1.0);
    EXPECT_EQ(o.gw_lsor_con, 0.00001);
    EXPECT_EQ(o.gw_relax_coeff, 1.0);
    EXPECT_EQ(o.single_unsat_sat, 0.75);
    EXPECT_EQ(o.kinetics_timestep_factor, 1.0);
    EXPECT_EQ(o.x_freq, -1);
    EXPECT_EQ(o.xwin_width, 1000);
    EXPECT_EQ(o.xwin_height, 660);
    EXPECT_EQ(o.qir_event_num, -1);
    EXPECT_EQ(o.calib_comp_data, 2);
    EXPECT_EQ(o.calib_obj_func, 2);
    EXPECT_EQ(o.chan_ph, 7.2);
    EXPECT_EQ(o.cfgi_index, 83.0);
    EXPECT_EQ(o.cfgi_k, 0.5);
    // The record's own defaults do not survive a read.
    EXPECT_EQ(o.xybdyoutput_is_mask, 0);
    // A new block holds latitude 32.0, as the test of bad format lines finds, so the 0.0 here
    // comes from the reader.
    EXPECT_EQ(b.r.latitude, 0.0);
    EXPECT_EQ(b.r.longitude, 0.0);
    EXPECT_EQ(b.p.rain_interp, 0);
    EXPECT_EQ(o.richards_c_option, 0);
    EXPECT_EQ(o.albedo_flag, 0);
    // The object exists only after a NUTRIENTS card, and the table below it stays empty until a
    // card gives one of its values.
    EXPECT_EQ(o.tvx_state, nullptr);
    EXPECT_TRUE(o.tvx_soil_km_koc.empty());
    EXPECT_EQ(pluvo::error_state.error_code, 0);
  }
}

// The message names the file and what its first line holds instead of the format word.
TEST_F(ProjectFile, ABadFormatLineStopsWithThreeLines) {
  const std::string head = "File Does not Appear to be a Valid PLUVO/FLUMOX Project file\n"
                           "Its first line must be PLUVOPROJECT (or FLUMOXPROJECT), alone and in upper case; ";
  const std::string tail = "PLUVO Terminating....\n";
  // The match is exact: lower case, a blank before or after the word, or an empty line above it
  // are all refused. In the text with CR LF the line end is removed first, so just the blank shows
  // between the quotes. An empty file has its own wording.
  const struct {
    const char* text;
    std::string says;
  } cases[] = {
      {"pluvoproject\nTIMESTEP 5\n", "the first line of p.prj is \"pluvoproject\".\n"},
      {"PLUVOPROJECT \n", "the first line of p.prj is \"PLUVOPROJECT \".\n"},
      {"PLUVOPROJECT \r\nTIMESTEP 5\r\n", "the first line of p.prj is \"PLUVOPROJECT \".\n"},
      {"", "p.prj is empty.\n"},
      {" PLUVOPROJECT\n", "the first line of p.prj is \" PLUVOPROJECT\".\n"},
      {"TIMESTEP 5\n", "the first line of p.prj is \"TIMESTEP 5\".\n"},
      {"\nPLUVOPROJECT\n", "the first line of p.prj is \"\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The case before ended in an error, which would otherwise still be set.
    pluvo::error_state = pluvo::error_state_record{};
    // Standard error is captured as well, to show that the message goes to standard output alone.
    testing::internal::CaptureStderr();
    std::string out;
    const blocks b = read(c.text, &out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, head + c.says + tail + "\n");  // the console, with the reporter's line
    EXPECT_EQ(pluvo::error_state.error_terminate, 1);  // reported at once
    // The TIMESTEP card below the bad line must not have been read.
    EXPECT_EQ(b.r.timestep, 0.0);
    EXPECT_EQ(b.r.latitude, 32.0);  // the blocks are left as they were
  }
}

// Lines ending in CR LF read as the same lines ending in LF, the format line included.
TEST_F(ProjectFile, WindowsLineEndsReadLikeUnixOnes) {
  const std::string lf = "PLUVOPROJECT\nTIMESTEP 5\nMAPPING_TABLE \"my table.cmt\"\nWATER_TABLE wt.asc\nGRIDSIZE 30\n";
  std::string crlf;
  // Puts a carriage return before each line feed and changes nothing else, so any difference
  // between the two reads comes from the line ends.
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string out_lf, out_crlf;
  const blocks a = read(lf, &out_lf);
  const blocks b = read(crlf, &out_crlf);
  EXPECT_EQ(out_crlf, out_lf);
  EXPECT_EQ(pluvo::error_state.error_code, 0);
  EXPECT_EQ(b.r.timestep, 5.0);
  EXPECT_EQ(b.r.gridsize, a.r.gridsize);
  EXPECT_EQ(b.o.mapping_table_file, "my table.cmt");
  EXPECT_EQ(b.o.water_table_file, "wt.asc");  // no '\r' left at the end of a name
  EXPECT_EQ(b.o.water_table_flag, 1);
}

TEST_F(ProjectFile, AMissingFileSetsTheOpenError) {
  blocks b;
  // Set by hand so that the 1 checked below can only come from the reader. The helper read is no
  // use here, as it would create a file first.
  b.r.project_open_error = 0;
  testing::internal::CaptureStderr();
  pluvo::read_project_file("absent.prj", b.o, b.r, b.p, 0);
  // This message goes to standard error, unlike the ones about the format line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening project file named: absent.prj\n");
  EXPECT_EQ(b.r.project_open_error, 1);
}

TEST_F(ProjectFile, UnknownCardsAreWarnedAboutAndSkipped) {
  std::string out;
  const blocks b = read("PLUVOPROJECT\nTIMESTEPS 5\nNoSuchCard a b\nROWS 4\n", &out);
  // The word is printed in lower case however the file spells it, and its values are not shown.
  EXPECT_EQ(out,
            "Warning: unknown card found in the project file: timesteps\n"
            "Warning: unknown card found in the project file: nosuchcard\n");
  // An unknown card does not stop the reading, so the card after it is still stored.
  EXPECT_EQ(b.r.rows, 4);
  EXPECT_EQ(b.r.timestep, 0.0);
  EXPECT_EQ(pluvo::error_state.error_code, 0);

  // With silent at 1 the same card passes without a word.
  read("PLUVOPROJECT\nTIMESTEPS 5\n", &out, 1);
  EXPECT_EQ(out, "");
}

// A card given more than it reads says so, naming its line: the value of a card that reads none
// ("CHAN_EXPLIC off" still routes the channels), the words after a file name (a name with blanks is
// written in double quotes) and the values after a card's one number. A comment may follow.
TEST_F(ProjectFile, WordsACardDoesNotReadAreWarnedAbout) {
  // stored tells what the card must have kept in spite of the extra words, and an empty warning
  // means that none may appear. A comma separates like a blank, so ch,2 counts as two names, while
  // a quoted name with a blank counts as one and a comment after the value is not counted.
  const struct {
    const char* line;
    std::function<bool(const blocks&)> stored;
    const char* warning;
  } cases[] = {
      {"CHAN_EXPLIC off", [](const blocks& b) { return b.r.chan_method == pluvo::channel_method::explicit_routing; },
       "Project card CHAN_EXPLIC on line 3 of the project file takes no value; \"off\" was ignored and the card "
       "acts as it does alone (to leave its option off, leave the card out)"},
      {"RAIN_THIESSEN 0", [](const blocks& b) { return b.p.rain_interp == 1; },
       "Project card RAIN_THIESSEN on line 3 of the project file takes no value; \"0\" was ignored and the card "
       "acts as it does alone (to leave its option off, leave the card out)"},
      {"LONG_TERM no", [](const blocks& b) { return b.o.long_term == 1; },
       "Project card LONG_TERM on line 3 of the project file takes no value; \"no\" was ignored and the card acts as "
       "it does alone (to leave its option off, leave the card out)"},
      {"GREEN_AMPT 2", [](const blocks& b) { return b.r.inf_method == pluvo::infiltration_method::green_ampt; },
       "Project card GREEN_AMPT on line 3 of the project file takes no value; \"2\" was ignored and the card acts as "
       "it does alone (to leave its option off, leave the card out)"},
      {"OUTLET_HYDRO my run.hyd", [](const blocks& b) { return b.o.outlet_hydro_file == "my"; },
       "Project card OUTLET_HYDRO on line 3 of the project file gives more than the one name it takes (\"my "
       "run.hyd\"); only the first, my, was taken (write a name that holds blanks or commas in double quotes)"},
      {"READ_CHAN_HOTSTART ch,2", [](const blocks& b) { return b.o.chan_hotstart_in_file == "ch"; },
       "Project card READ_CHAN_HOTSTART on line 3 of the project file gives more than the one name it takes "
       "(\"ch,2\"); only the first, ch, was taken (write a name that holds blanks or commas in double quotes)"},
      {"MANNING_N 0.05 0.2", [](const blocks& b) { return b.o.manning_n == 0.05; },
       "Project card MANNING_N on line 3 of the project file gives more than the one value it takes (\"0.05 "
       "0.2\"); only the first, 0.05, was taken (a decimal comma separates values: write a point)"},
      {"OUTLET_HYDRO \"my run.hyd\"", [](const blocks& b) { return b.o.outlet_hydro_file == "my run.hyd"; }, ""},
      {"OUTLET_HYDRO run.hyd # the outlet", [](const blocks& b) { return b.o.outlet_hydro_file == "run.hyd"; }, ""},
      {"CHAN_EXPLIC   # the streams", [](const blocks& b) { return b.o.non_ortho_channels == 1; }, ""},
  };
  for (const auto& c : cases) {
    pluvo::error_state = pluvo::error_state_record();
    std::string out;
    const blocks b = read(std::string("PLUVOPROJECT\n# line 2\n") + c.line + "\n", &out);
    EXPECT_EQ(pluvo::error_state.error_code, 0) << c.line;
    EXPECT_TRUE(c.stored(b)) << c.line;
    // Without a warning the list of such cards in the block must stay empty too.
    if (*c.warning == '\0') {
      EXPECT_EQ(out, "") << c.line;
      EXPECT_TRUE(b.o.cards_with_extra_values.empty()) << c.line;
      continue;
    }
    // The console adds a prefix and a full stop; the block keeps the bare text, which the next
    // check compares.
    EXPECT_EQ(out, std::string("Warning: ") + c.warning + ".\n") << c.line;
    EXPECT_EQ(b.o.cards_with_extra_values, std::vector<std::string>{c.warning}) << c.line;
  }
}

TEST_F(ProjectFile, CommentsAndIgnoredKeywordsChangeNothing) {
  std::string out;
  // A card behind a # is skipped even when blanks stand before the sign. LAKE and ZELPS_WAVES pass
  // in silence, where an unknown word would bring a warning.
  const blocks b =
      read("PLUVOPROJECT\n# TIMESTEP 5\n   #TIMESTEP 6\nMETRIC\nSIMULATION_INPUT x\nLAKE 3\nZELPS_WAVES\n", &out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(b.r.timestep, 0.0);
}

TEST_F(ProjectFile, LaterLinesWin) {
  // DIKE_MAP and EMBANKMENT are two names of one card and share its field, so the later line wins
  // across the names as well.
  const blocks b = read("PLUVOPROJECT\nTIMESTEP 5\nTIMESTEP 7\nDIKE_MAP a\nEMBANKMENT b\n");
  EXPECT_EQ(b.r.timestep, 7.0);
  EXPECT_EQ(b.o.dike_map_file, "b");
}

// A card line longer than the format allows would be cut into a wrong name and a stray card.
TEST_F(ProjectFile, OverlongCardLinesStopTheReading) {
  const std::string name(260, 'a');
  std::string out;
  const blocks b = read("PLUVOPROJECT\n#" + name + "\nELEVATION " + name + "\nTIMESTEP 5\n", &out);
  EXPECT_EQ(out, "Error: line 3 of the project file p.prj is longer than 255 characters.\n\n");
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);  // stopped and reported at once
  // Nothing of the long line is stored, not even a shortened name, and the card after it is not
  // read.
  EXPECT_EQ(b.o.elevation_file, "");
  EXPECT_EQ(b.r.timestep, 0.0);

  pluvo::error_state = pluvo::error_state_record{};
  // 10 characters for the keyword and its blank and 245 for the name make 255, the longest line
  // allowed.
  const std::string fits = "ELEVATION " + std::string(245, 'e');
  EXPECT_EQ(card(fits).o.elevation_file, std::string(245, 'e'));
  EXPECT_EQ(pluvo::error_state.error_code, 0);
}

TEST_F(ProjectFile, SpecialCardsStoreTheirOwnWay) {
  // lines may hold several cards, read in that order as one file, and printed is the whole console
  // output they must cause.
  struct special_case {
    const char* lines;
    std::function<void(const blocks&)> check;
    const char* printed;
  };
  const special_case cases[] = {
      {"START_DATE 2001 7 14\nSTART_TIME 6 30\nEND_TIME 2002 1 2 3 4",
       [](const blocks& b) {
         // START_DATE takes year, month and day and START_TIME hour and minute, while END_TIME
         // takes all five in one card.
         EXPECT_EQ(b.r.start_year, 2001);
         EXPECT_EQ(b.r.start_month, 7);
         EXPECT_EQ(b.r.start_day, 14);
         EXPECT_EQ(b.r.start_hour, 6);
         EXPECT_EQ(b.r.start_minute, 30);
         EXPECT_EQ(b.r.end_year, 2002);
         EXPECT_EQ(b.r.end_minute, 4);
       },
       ""},
      {"QIR_EVENT_NUM",
       [](const blocks& b) {
         // A bare card keeps the default of -1 and sets only the flag, where a regular integer
         // card such as SOIL_EROSION would store 0.
         EXPECT_EQ(b.o.qir_event_num, -1);
         EXPECT_EQ(b.o.qir_event_num_flag, 1);
       },
       ""},
      {"QIR_EVENT_NUM 4", [](const blocks& b) { EXPECT_EQ(b.o.qir_event_num, 4); }, ""},
      {"UNITS 1", [](const blocks& b) { EXPECT_EQ(b.r.units, 1); }, "Units flag = 1\n"},
      {"ALPHA 0.5\nBETA\nTHETA 1\nCHANNEL_GRIDSIZE 30\nQ_MIN 0.01", [](const blocks&) {},
       "Alpha = 0.500000\nBeta = 0.000000\nTheta = 1.000000\nChannel grid size = 30.000000\n"
       "Minimum channel flow = 0.010000\n"},
      {"CHANNEL_DELTAT 5\nDRAIN_TIME 6\nN_LINKS 7\nMAX_NODES 8", [](const blocks&) {},
       "Channel time step = 5\nDrainage time = 6\nNumber of links = 7\nNumber of nodes = 8\n"},
      {"PRECIP_FILE rain.gag\nRAIN_INV_DISTANCE",
       [](const blocks& b) {
         // Naming a rain file sets the type to 1 without a further card.
         EXPECT_EQ(b.p.precip_type, 1);
         EXPECT_EQ(b.p.precip_file, "rain.gag");
         EXPECT_EQ(b.p.rain_interp, 0);
       },
       ""},
      {"PRECIP_FILE r\nPRECIP_UNIF\nRAIN_THIESSEN",
       [](const blocks& b) {
         // PRECIP_UNIF puts the type back from 1 to 0, so the later of the two cards decides.
         EXPECT_EQ(b.p.precip_type, 0);
         EXPECT_EQ(b.p.rain_interp, 1);
       },
       ""},
      {"HMET_KAL k.txt\nHMET_SAMSON s.txt",
       [](const blocks& b) {
         // Both cards store their name in the same field, so the last one wins, but HMET_SAMSON
         // does not clear the flag of HMET_KAL and both stay on.
         EXPECT_EQ(b.o.hmet_file, "s.txt");
         EXPECT_EQ(b.o.hmet_kal_flag, 1);
         EXPECT_EQ(b.o.hmet_samson_flag, 1);
         EXPECT_EQ(b.o.hmet_ascii_flag, 0);
       },
       ""},
      {"HMET_OROG_GAGES g.txt",
       [](const blocks& b) {
         // The card also switches on orogvar_hmet, besides its own name and flag.
         EXPECT_EQ(b.o.hmet_orog_gages_file, "g.txt");
         EXPECT_EQ(b.o.hmet_orog_gages_flag, 1);
         EXPECT_EQ(b.o.orogvar_hmet, 1);
       },
       ""},
      {"INIT_SWE_DEPTH 0.25",
       [](const blocks& b) {
         // The kind records how the argument was read: 3 for a number, 1 for the name of a map.
         EXPECT_EQ(b.o.init_swe_depth_kind, 3);
         EXPECT_EQ(b.o.init_swe_depth, 0.25);
       },
       ""},
      {"INIT_SWE_DEPTH",
       [](const blocks& b) {
         // No argument counts as a map with an empty name and not as a depth of 0.
         EXPECT_EQ(b.o.init_swe_depth_kind, 1);
         EXPECT_EQ(b.o.init_swe_depth_file, "");
       },
       ""},
      // Map names that a number scan would take for infinity or NaN stay names.
      {"INIT_SWE_DEPTH inf.asc",
       [](const blocks& b) {
         EXPECT_EQ(b.o.init_swe_depth_kind, 1);
         EXPECT_EQ(b.o.init_swe_depth_file, "inf.asc");
       },
       ""},
      {"OVERTYPE ADE-PC", [](const blocks& b) { EXPECT_EQ(int(b.o.overtype), 3); }, ""},
      {"OVERTYPE explicit", [](const blocks& b) { EXPECT_EQ(int(b.o.overtype), 1); }, ""},
      {"OVERTYPE 1", [](const blocks& b) { EXPECT_EQ(int(b.o.overtype), 1); }, ""},
      {"OVERTYPE 7", [](const blocks& b) { EXPECT_EQ(int(b.o.overtype), 7); }, ""},
      {"M_LAKE 4", [](const blocks& b) { EXPECT_EQ(b.o.m_lake, 4.0); }, ""},
      {"LOWSPOT_FILE l.txt\nOVERLAND_LAKE_FILE o.txt",
       [](const blocks& b) {
         EXPECT_EQ(b.o.lowspot_file, "l.txt");
         EXPECT_EQ(b.o.lowspot_file_flag, 1);
         EXPECT_EQ(b.o.overland_lake_file, "o.txt");
       },
       ""},
      {"RETEN_DEPTH",
       [](const blocks& b) {
         // The bare card sets the flag for distributed depths and leaves the uniform one off.
         EXPECT_EQ(b.o.reten_depth_flag, 1);
         EXPECT_EQ(b.o.unif_retention_flag, 0);
       },
       ""},
      {"RETEN_DEPTH r.asc",
       [](const blocks& b) {
         EXPECT_EQ(b.o.reten_depth_flag, 1);
         EXPECT_EQ(b.o.reten_depth_file, "r.asc");
       },
       ""},
      {"RETEN_DEPTH 2.5",
       [](const blocks& b) {
         // A number is taken as a uniform depth, the way RETENTION would take it: the flag for
         // distributed depths goes off and the uniform one on. The user gets a warning about the
         // usage, but no error is set.
         EXPECT_EQ(b.o.reten_depth_flag, 0);
         EXPECT_EQ(b.o.unif_retention_flag, 1);
         EXPECT_EQ(b.o.retention, 2.5);
       },
       "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
       "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using 2.500000 for the uniform retention depth\n\n"},
      {"RETENTION 3",
       [](const blocks& b) {
         EXPECT_EQ(b.o.retention, 3.0);
         EXPECT_EQ(b.o.unif_retention_flag, 1);
       },
       ""},
      {"INTERCEPTION",
       [](const blocks& b) {
         // One card switches on two inputs, the interception coefficient and the storage capacity.
         EXPECT_EQ(b.o.interception_coeff_flag, 1);
         EXPECT_EQ(b.o.storage_capacity_flag, 1);
         EXPECT_EQ(b.o.interception_coeff_file, "");
       },
       ""},
      {"MOISTURE m.asc\nMOISTURE",
       [](const blocks& b) {
         // A bare MOISTURE keeps the name that an earlier card gave.
         EXPECT_EQ(b.o.moisture_file, "m.asc");
         EXPECT_EQ(b.o.moisture_flag, 1);
       },
       ""},
      {"AREA_REDUCTION a.asc\nAREA_REDUCTION",
       [](const blocks& b) {
         // Here the bare card clears the earlier name, unlike MOISTURE, while the flag stays on.
         EXPECT_EQ(b.o.area_reduction_file, "");
         EXPECT_EQ(b.o.area_reduction_flag, 1);
       },
       ""},
      {"GREEN_AMPT", [](const blocks& b) { EXPECT_EQ(b.r.inf_method, pluvo::infiltration_method::green_ampt); }, ""},
      {"INF_REDIST", [](const blocks& b) { EXPECT_EQ(b.r.inf_method, pluvo::infiltration_method::green_ampt_redistribution); }, ""},
      {"INF_LAYERED_SOIL", [](const blocks& b) { EXPECT_EQ(b.r.inf_method, pluvo::infiltration_method::layered_green_ampt); }, ""},
      {"INF_RICHARDS\nSOIL_LAYER_INPUT_FILE s.txt",
       [](const blocks& b) {
         EXPECT_EQ(b.r.inf_method, pluvo::infiltration_method::richards);
         EXPECT_EQ(b.o.soil_layer_input_file, "s.txt");
       },
       ""},
      {"RICHARDS_K_OPTION ARITH\nRICHARDS_C_OPTION brooks\nRICHARDS_UPPER_OPTION Average",
       [](const blocks& b) {
         // These words match in any case, as the mix of upper, lower and mixed spelling shows.
         EXPECT_EQ(b.o.richards_k_option, 1);
         EXPECT_EQ(b.o.richards_c_option, 1);
         EXPECT_EQ(b.o.richards_upper_option, 3);
       },
       ""},
      {"RICHARDS_K_OPTION geom\nRICHARDS_C_OPTION HAVERCAMP\nRICHARDS_UPPER_OPTION green",
       [](const blocks& b) {
         EXPECT_EQ(b.o.richards_k_option, 2);
         EXPECT_EQ(b.o.richards_c_option, 2);
         EXPECT_EQ(b.o.richards_upper_option, 2);
       },
       ""},
      {"RICHARDS_K_OPTION other\nRICHARDS_C_OPTION other\nRICHARDS_UPPER_OPTION other",
       [](const blocks& b) {
         // An unknown word is no error. The first option ends at 2, which is also its default, but
         // the upper option ends at 0 although its default is 1, so a misspelt word there changes
         // the setting.
         EXPECT_EQ(b.o.richards_k_option, 2);
         EXPECT_EQ(b.o.richards_c_option, 0);
         EXPECT_EQ(b.o.richards_upper_option, 0);
       },
       ""},
      {"PERMAFROST_GIPL p.txt\nMULTI_LAYER_INFIL_GIPL q.txt",
       [](const blocks& b) {
         // The two cards share one file name, so the later one wins, and each keeps its own flag.
         EXPECT_EQ(b.o.permafrost_gipl, "q.txt");
         EXPECT_EQ(b.o.permafrost_gipl_flag, 1);
         EXPECT_EQ(b.o.multi_layer_infil_gipl_flag, 1);
       },
       ""},
      {"CHAN_EXPLIC\nCHAN_PREISS",
       [](const blocks& b) {
         // The 1 comes from CHAN_PREISS: DIFFUSIVE_WAVE, the other name of CHAN_EXPLIC, gives 3 in
         // the next case. What CHAN_EXPLIC set in non_ortho_channels is not taken back.
         EXPECT_EQ(int(b.r.chan_method), 1);
         EXPECT_EQ(b.o.non_ortho_channels, 1);
       },
       ""},
      {"DIFFUSIVE_WAVE", [](const blocks& b) { EXPECT_EQ(int(b.r.chan_method), 3); }, ""},
      {"CHAN_DRAIN", [](const blocks& b) { EXPECT_EQ(int(b.r.chan_method), 2); }, ""},
      {"CHAN_MESH", [](const blocks& b) { EXPECT_EQ(int(b.r.chan_method), 4); }, ""},
      {"CHAN_BACKWATER", [](const blocks& b) { EXPECT_EQ(int(b.r.chan_method), 5); }, ""},
      {"EXPLIC_BACKWATER a\nWRITE_CHAN_HOTSTART b\nEXPLIC_HOTSTART c\nREAD_CHAN_HOTSTART d",
       [](const blocks& b) {
         // The files to write and to read are kept apart, b for the output and d for the input.
         // The c of EXPLIC_HOTSTART ends up in neither.
         EXPECT_EQ(b.o.explic_backwater_flag, 1);
         EXPECT_EQ(b.o.write_chan_hotstart_flag, 1);
         EXPECT_EQ(b.o.chan_hotstart_out_file, "b");
         EXPECT_EQ(b.o.explic_hotstart_flag, 1);
         EXPECT_EQ(b.o.read_chan_hotstart_flag, 1);
         EXPECT_EQ(b.o.chan_hotstart_in_file, "d");
       },
       ""},
      {"GW_BOUNDFILE", [](const blocks& b) { EXPECT_TRUE(b.o.gw_boundfile_file.empty()); }, ""},
      {"GW_BOUNDFILE g.txt", [](const blocks& b) { EXPECT_EQ(b.o.gw_boundfile_file, "g.txt"); }, ""},
      {"PAXL_FILE x\nSNOW_SWE_FILE s\nSNOW_SD_FILE d",
       [](const blocks& b) {
         EXPECT_EQ(b.o.paxl_file, "x");
         EXPECT_EQ(b.o.snow_swe_file_flag, 1);
         EXPECT_EQ(b.o.snow_swe_file, "s");
         EXPECT_EQ(b.o.snow_sd_file_flag, 1);
         EXPECT_EQ(b.o.snow_sd_file, "d");
       },
       ""},
      {"SNOW_TEMP t.txt",
       [](const blocks& b) {
         EXPECT_EQ(b.o.snow_temp_flag, 1);
         EXPECT_EQ(b.o.snow_temp_file, "t.txt");
         // A snow card must leave the boundary output alone.
         EXPECT_EQ(b.o.xybdyoutput_flag, 0);
         EXPECT_EQ(b.o.xybdyoutput_file, "");
       },
       ""},
      {"XYBDYOUTPUT_MASK m\nXYBDYOUTPUT_OVDEP o\nXYBDYOUTPUT_GWHEAD g\nXYBDYOUTPUT_STFLOW s",
       [](const blocks& b) {
         // The mask card marks its file as a mask, while XYBDYOUTPUT_PTS in the next case leaves
         // that mark at 0. The other three cards each have a name field of their own.
         EXPECT_EQ(b.o.xybdyoutput_flag, 1);
         EXPECT_EQ(b.o.xybdyoutput_is_mask, 1);
         EXPECT_EQ(b.o.xybdyoutput_file, "m");
         EXPECT_EQ(b.o.xybdyoutput_ovdep_file, "o");
         EXPECT_EQ(b.o.xybdyoutput_gwhead_file, "g");
         EXPECT_EQ(b.o.xybdyoutput_stflow_file, "s");
       },
       ""},
      {"XYBDYOUTPUT_PTS p", [](const blocks& b) { EXPECT_EQ(b.o.xybdyoutput_is_mask, 0); }, ""},
      {"SOILS_TVX_P\nSOILS_TVX_N",
       [](const blocks& b) {
         // A bare card stores 2, and the one that is not given stays 0.
         EXPECT_EQ(b.o.soils_tvx_p, 2);
         EXPECT_EQ(b.o.soils_tvx_c, 0);
         EXPECT_EQ(b.o.soils_tvx_n, 2);
       },
       ""},
      // The table starts at zero: entries no card gives are 0, not undefined.
      {"NO3_KOC 4.5\nDP_KM 2",
       [](const blocks& b) {
         // The first card of this group creates all 12 entries. Each card has a fixed place, 5 for
         // DP_KM and 7 for NO3_KOC, whatever the order of the lines.
         EXPECT_EQ(b.o.tvx_soil_km_koc, (std::vector<double>{0, 0, 0, 0, 0, 2, 0, 4.5, 0, 0, 0, 0}));
       },
       ""},
      {"CALIB_COMP_DATA DAILY values\nCALIB_OBJ_FUNC HMLE",
       [](const blocks& b) {
         // A word after DAILY does no harm, whereas CALIB_OBJ_FUNC refuses even one blank after
         // its word, as the next test shows.
         EXPECT_EQ(b.o.calib_comp_data, 0);
         EXPECT_EQ(b.o.calib_obj_func, 1);
       },
       ""},
      {"CALIB_COMP_DATA EVENT\nCALIB_OBJ_FUNC RMSE",
       [](const blocks& b) {
         EXPECT_EQ(b.o.calib_comp_data, 1);
         EXPECT_EQ(b.o.calib_obj_func, 0);
       },
       ""},
      {"SUPER_QUIET", [](const blocks& b) { EXPECT_EQ(b.o.super_quiet, 1); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // Cleared for each case, as a quiet console would leave the compared output empty.
    pluvo::quiet_console = false;
    std::string out;
    c.check(card(c.lines, &out));
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(pluvo::error_state.error_code, 0);
  }
  // SUPER_QUIET is the last case and nothing clears the flag after it. A row added below it would
  // have the loop reset the flag, and this check would fail.
  EXPECT_TRUE(pluvo::quiet_console);
}

TEST_F(ProjectFile, RejectedCalibrationWordsStopTheReading) {
  struct calib_case {
    const char* line;
    int code;
  };
  // Code 104 belongs to the objective function and 103 to the compared data. Unlike the Richards
  // options these words must be in upper case, and a missing word is refused too.
  const calib_case cases[] = {{"CALIB_OBJ_FUNC RMSE ", 104},
                              {"CALIB_OBJ_FUNC rmse", 104},
                              {"CALIB_OBJ_FUNC", 104},
                              {"CALIB_COMP_DATA DAIL", 103},
                              {"CALIB_COMP_DATA daily", 103}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    pluvo::error_state = pluvo::error_state_record{};
    // The TIMESTEP card below the bad line shows whether the reading stopped: its value must stay
    // 0.
    const blocks b = read(std::string("PLUVOPROJECT\n") + c.line + "\nTIMESTEP 5\n");
    EXPECT_EQ(pluvo::error_state.error_code, c.code);
    EXPECT_EQ(b.r.timestep, 0.0);
    // A refused word leaves its field at the default of 2.
    EXPECT_EQ(c.code == 103 ? b.o.calib_comp_data : b.o.calib_obj_func, 2);
  }
}

TEST_F(ProjectFile, NutrientCardsMustFollowNutrients) {
  // kind is the text reported for the whole family of cards, so several cards share one.
  struct order_case {
    const char* line;
    const char* kind;
  };
  // OV_DISPERSION is reported under OV_INIT_XXX although its own name differs: the error names the
  // family and not the card.
  const order_case cases[] = {{"AQ_ENV aq.txt", "AQ_ENV"},        {"OV_INIT_NO3 5", "OV_INIT_XXX"},
                              {"OV_DISPERSION 1", "OV_INIT_XXX"}, {"ST_INIT_DO", "ST_INIT_XXX"},
                              {"OUT_OV_NO2 a", "OUT_OV_XXX"},     {"OUT_ST_DO b", "OUT_ST_XXX"},
                              {"OUT_HYD_ALG c", "OUT_HYD_XXX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    pluvo::error_state = pluvo::error_state_record{};
    // NUTRIENTS does follow, but only after the card that needs it, so it comes too late and is
    // never reached.
    const blocks b = read(std::string("PLUVOPROJECT\n") + c.line + "\nTIMESTEP 5\nNUTRIENTS\n");
    EXPECT_EQ(pluvo::error_state.error_code, 79);
    EXPECT_EQ(pluvo::error_state.error_file_kind, c.kind);
    EXPECT_EQ(b.r.timestep, 0.0);  // the rest of the file is not read
    EXPECT_EQ(b.o.tvx_state, nullptr);
  }

  pluvo::error_state = pluvo::error_state_record{};
  // NO3_KOC stands above NUTRIENTS and is accepted, so the order binds only the cards that store
  // into the object.
  const blocks b = read(
      "PLUVOPROJECT\nNO3_KOC 1\nNUTRIENTS\nAQ_ENV aq.txt\nOV_INIT_NO3 5\nOV_INIT_NO2\nOV_DOC_FOC f.asc\n"
      "ST_INIT_CBOD 0.5\nOUT_OV_NO2 a\nOUT_ST_DO b\nOUT_HYD_ALG c\n");
  EXPECT_EQ(pluvo::error_state.error_code, 0);
  ASSERT_NE(b.o.tvx_state, nullptr);
  const pluvo::tvx_object& t = *b.o.tvx_state;
  EXPECT_EQ(b.o.nutrients, 1);
  EXPECT_EQ(t.aq_env.aq_env_file, "aq.txt");
  // The kind tells how the start value was given: 3 as a number, 2 by a bare card, 1 by a map and
  // 0 not at all. The index is the place of the constituent: 0 for NO2, 1 for NO3 and 10 for
  // DOC_FOC.
  EXPECT_EQ(t.ov_init[1].kind, 3);
  EXPECT_EQ(t.ov_init[1].value, 5.0);
  EXPECT_EQ(t.ov_init[0].kind, 2);
  EXPECT_EQ(t.ov_init[10].kind, 1);
  EXPECT_EQ(t.ov_init[10].file, "f.asc");
  EXPECT_EQ(t.ov_init[2].kind, 0);
  EXPECT_EQ(t.st_init[7].kind, 3);
  EXPECT_EQ(t.st_init[7].value, 0.5);
  // An output card sets a flag together with its file name, at the same place that the constituent
  // has among the start values.
  EXPECT_EQ(t.out_ov[0].flag, 1);
  EXPECT_EQ(t.out_ov[0].file, "a");
  EXPECT_EQ(t.out_st[8].file, "b");
  EXPECT_EQ(t.out_hyd[6].file, "c");
  // The place before ALG must stay off, which would show a card stored one place too low.
  EXPECT_EQ(t.out_hyd[5].flag, 0);
}

TEST_F(ProjectFile, ASecondNutrientsCardStartsAFreshObject) {
  // The second NUTRIENTS replaces the object, so the name stored by AQ_ENV between the two is
  // lost.
  const blocks b = read("PLUVOPROJECT\nNUTRIENTS\nAQ_ENV a\nNUTRIENTS\n");
  ASSERT_NE(b.o.tvx_state, nullptr);
  EXPECT_EQ(b.o.tvx_state->aq_env.aq_env_file, "");
}

TEST_F(ProjectFile, NumThreadsSetsTheLoopThreads) {
  // The count holds for the whole process, so it is kept here and put back at the end for the
  // tests that follow.
  const int before = pluvo::thread_count;
  std::string out;
  card("NUM_THREADS 4", &out);
  EXPECT_EQ(out, "Setting the thread level to 4.\n");
  EXPECT_EQ(pluvo::thread_count, 4);
  // The card must reach the OpenMP setting as well as the program's own count.
  EXPECT_EQ(omp_get_max_threads(), 4);
  // Each thread adds 1 and the reduction sums them up, so this is the size of the team that really
  // ran.
  int seen = 0;
#pragma omp parallel reduction(+ : seen)
  seen += 1;
  EXPECT_EQ(seen, 4);

  // No team, or one beyond any machine, stops the reading instead of running on.
  for (const char* value : {"0", "-3", "1025", "x"}) {
    // 0 and 1025 lie just outside the range from 1 to 1024, and x is no number at all. A refused
    // value must leave the count at 4.
    card(std::string("NUM_THREADS ") + value, &out);
    EXPECT_EQ(out.rfind(std::string("Error: Project card NUM_THREADS gives ") + value +
                            "; the thread count must be a whole number from 1 to 1024.\n",
                        0),
              0u)
        << out;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1);
    pluvo::error_state = pluvo::error_state_record();
    EXPECT_EQ(pluvo::thread_count, 4);
  }
  pluvo::set_thread_count(before);
}

TEST_F(ProjectFile, FoldersAndRunLineActAtOnce) {
  // The folders are global too; the old values are put back at the end of the test.
  const std::string project_before = pluvo::project_directory;
  const std::string output_before = pluvo::output_directory;
  const bool output_set_before = pluvo::output_directory_set;
  // REPLACE_LINE stores its number in the context that is bound at the time. The binding is
  // declared after the context, so it ends before the context is destroyed.
  pluvo::run_context context;
  const pluvo::run_context_binding bound(context);
  pluvo::output_directory.clear();
  pluvo::output_directory_set = false;

  // A bare OUTPUT_FOLDER would make the file-system root the output folder: it is ignored.
  blocks b = read("PLUVOPROJECT\nPROJECT_PATH proj\nREPLACE_LINE 3\nOUTPUT_FOLDER\n");
  // The closing slash is added, so a file name can be appended directly.
  EXPECT_EQ(pluvo::project_directory, "proj/");
  // The card counts lines from 1 and run_index from 0, so 3 becomes 2.
  EXPECT_EQ(context.run_index, 2);
  EXPECT_FALSE(pluvo::output_directory_set);

  // The output folder must be there: one that is not stops the run, and is not stored.
  pluvo_test::scratch_dir dir;
  b = read("PLUVOPROJECT\nREPLACE_FOLDER out\n");
  EXPECT_FALSE(pluvo::output_directory_set);
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  pluvo::error_state = pluvo::error_state_record{};
  // The same text is read again, so the existence of the folder is the only difference between the
  // two reads.
  std::filesystem::create_directory("out");
  b = read("PLUVOPROJECT\nREPLACE_FOLDER out\n");
  EXPECT_EQ(pluvo::output_directory, "out/");
  EXPECT_TRUE(pluvo::output_directory_set);

  pluvo::project_directory = project_before;
  pluvo::output_directory = output_before;
  pluvo::output_directory_set = output_set_before;
}

// Keys are replaced only in the lines after REPLACE_VALS (a key above it stops the reading, where
// it was once taken as 0); a series file is read on the spot.
TEST_F(ProjectFile, ReplacementAndSeriesFilesActFromTheirLineOn) {
  // pairs.txt names the key [DT] with its scan format, and values.txt supplies 45 for it.
  write_file("pairs.txt", "1\n[DT] %lf\n");
  write_file("values.txt", "45\n");
  pluvo::run_context context;
  const pluvo::run_context_binding bound(context);
  std::string out;
  // GRIDSIZE stands between the two cards: the key is known by then but has no value yet, and that
  // is enough to stop.
  read("PLUVOPROJECT\nREPLACE_PARAMS pairs.txt\nGRIDSIZE [DT]\nREPLACE_VALS values.txt\n", &out);
  EXPECT_EQ(out, "Error: Project card GRIDSIZE on line 3 of the project file p.prj holds the replacement key [DT], "
                 "which was not filled in: keys are filled in only on the lines after the REPLACE_PARAMS and "
                 "REPLACE_VALS cards, so those cards must come first.\n\n");
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
  pluvo::error_state = pluvo::error_state_record{};
  // The read that stopped had already taken in the pairs; they are dropped so that the second read
  // starts without them.
  pluvo::free_replace_params(context);
  write_file("ts.txt", "PLUVO_TS\nflow\nABSOLUTE\n2000 1 1 0 0 1.0\n2000 1 2 0 0 2.0\nEND_TS\n");
  const blocks b = read(
      "PLUVOPROJECT\nREPLACE_PARAMS pairs.txt\nREPLACE_VALS values.txt\nTIMESTEP [DT]\n"
      "TIME_SERIES_FILE ts.txt\n",
      &out);
  EXPECT_EQ(b.r.timestep, 45.0);
  EXPECT_TRUE(context.replace_pairs_active);
  // An assertion that ends the test, since the next line reads the first entry of the list.
  ASSERT_EQ(pluvo::time_series_list.size(), 1u);
  EXPECT_EQ(pluvo::time_series_list[0]->name, "flow");
  EXPECT_NE(out.find("1 time series read from file ts.txt\n"), std::string::npos) << out;
}

TEST_F(ProjectFile, FindProjectFolder) {
  const std::string before = pluvo::project_directory;
  struct folder_case {
    const char* file;
    const char* text;
    const char* expected;
  };
  // write_file puts a project file into this folder below, so the folder must exist first.
  std::filesystem::create_directory("sub");
  // A folder from a card gets a slash unless it already ends in a separator, and a backslash
  // counts as one. Without such a card the folder of the project file itself is used, and a bare
  // file name changes nothing. In the last case the bare PROJECT_PATH ends the search: neither
  // sub/ nor the later x is taken.
  const folder_case cases[] = {
      {"p.prj", "PLUVOPROJECT\nPROJECT_FOLDER C:\\data\\run\n", "C:\\data\\run/"},
      {"p.prj", "PLUVOPROJECT\nPROJECT_FOLDER C:\\data\\run\\\n", "C:\\data\\run\\"},
      {"sub/q.prj", "PLUVOPROJECT\nTIMESTEP 5\n", "sub/"},
      {"p.prj", "PLUVOPROJECT\nTIMESTEP 5\n", "unchanged"},
      {"sub/q.prj", "PLUVOPROJECT\nPROJECT_PATH\nPROJECT_PATH x\n", "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker that no folder rule produces, so a case can show that the directory was left alone.
    pluvo::project_directory = "unchanged";
    write_file(c.file, c.text);
    // The output is captured only to keep it off the console; it is not checked.
    testing::internal::CaptureStdout();
    pluvo::find_project_folder(c.file);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pluvo::project_directory, c.expected);
  }
  pluvo::project_directory = before;
}

// The elevation series and XY boundary files are read the moment their cards are met, and a
// file that cannot be read stops the reading there, named.
TEST_F(ProjectFile, FilesReadAtOnceAreNeverDroppedSilently) {
  // The first two cases name the same two missing files in opposite order, and the message must be
  // about whichever comes first.
  const struct {
    const char* cards;
    const char* message;
  } cases[] = {
      {"ELEV_SERIES_FILE es.txt\nXYBDYINPUT_GWHEAD g.txt\n",
       "Error: Project card ELEV_SERIES_FILE names the file es.txt, which cannot be opened.\n"},
      {"XYBDYINPUT_GWHEAD g.txt\nELEV_SERIES_FILE es.txt\n", "Error: unable to open groundwater xy boundary input file.\n"},
      {"XYBDYINPUT_OV_STAGE_INTERP o.txt\n", "Error: unable to open overland xy boundary input file.\n"},
  };
  std::string out;
  blocks b;
  for (const auto& c : cases) {
    pluvo::error_state = pluvo::error_state_record();
    b = read(std::string("PLUVOPROJECT\n") + c.cards, &out);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The search starts one character after the beginning of the message, which itself starts with
    // Error, so a hit would be a second error from a later card.
    EXPECT_EQ(out.find("Error", out.find(c.message) + 1), std::string::npos) << "the reading stops there\n" << out;
    EXPECT_EQ(pluvo::error_state.error_terminate, 1) << c.cards;
  }
  pluvo::error_state = pluvo::error_state_record();

  write_file("es.txt", "PLUVO_ES\nweir\n0 0\n1 2\nEND_ES\n");
  b = read("PLUVOPROJECT\nELEV_SERIES_FILE es.txt\n", &out);
  // The function returns the place in the list, so the only series read has index 0.
  EXPECT_EQ(pluvo::find_elevation_series("weir"), 0) << out;
}

}  // namespace
