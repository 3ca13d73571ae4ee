/*
 * Runs complete small projects and checks how mapping-table values arrive in the model and what
 * the run prints about them. write_project writes the input files, a test may then change one, and
 * run_pluvo reads them while printed_by catches the output. A phase observer copies model values
 * out during the run, at build_cell_connectivity, and the test compares them afterwards. The stop
 * flag and the time series list are globals that outlast a single run, so tests that check the
 * flag for a stop or a success clear it first.
 */
#include <gtest/gtest.h>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "run/driver.hpp"
#include "record/model_state.hpp"
#include "table_fixture.hpp"

namespace {

using pluvo_test::table_row;
using pluvo_test::write_file;

// A 2 x 3 watershed whose cells carry land use 1 or 2 and soil texture 1 or 2.
void write_project(const std::string& soil_map_file) {
  // The edges span 20 by 30, which over 2 rows and 3 columns gives cells of 10, in step with
  // GRIDSIZE, ROWS and COLS in the project file.
  const std::string head = "north: 30\nsouth: 10\neast: 30\nwest: 0\nrows: 2\ncols: 3\n";
  write_file("w.msk", head + "1 1 1\n1 1 1\n");
  // The lowest elevation, 10, lies at row 1, column 3, the cell that OUTROW and OUTCOL name as the
  // outlet.
  write_file("w.ele", head + "12 11 10\n12 11 10.5\n");
  // Row by row, cells 1 to 6 have land use 1 2 2 1 1 2 and soil 2 2 1 1 1 1. The vectors expected
  // in the tests are these ids replaced by their table values, after a leading 0 for the unused
  // element.
  write_file("land.idx", head + "1 2 2\n1 1 2\n");
  write_file("soil.idx", head + "2 2 1\n1 1 1\n");
  // The argument changes only the name in the INDEX_MAP line. The map itself is always written to
  // soil.idx, so any other name leads to a file that does not exist.
  write_file("w.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP land.idx Land use\nINDEX_MAP " + soil_map_file +
                          " Soils\nROUGHNESS Land use\nNUM_IDS 2\nid\n" + table_row(1, "0.1") + table_row(2, "0.4") +
                          "RETENTION Land use\nNUM_IDS 2\nid\n" + table_row(1, "2") + table_row(2, "5") +
                          "GREEN_AMPT_INFILTRATION Soils\nNUM_IDS 2\nid\n" +
                          table_row(1, "3.6 25 0.45 0.2 0.02 0.3 0.1") + table_row(2, "0.36 10 0.5 0.25 0.03 0.35 0.15") +
                          "GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 2\nid\n" + table_row(1, "0.2") +
                          table_row(2, "0.3") + "TIME_SERIES_INDEX\nNUM_IDS 1\nid name\n     1 inflow\n");
  write_file("w.ts", "PLUVO_TS\ninflow\nABSOLUTE\n2020 6 1 0 0 1.0\nEND_TS\n");
  write_file("w.prj", "PLUVOPROJECT\nWATERSHED_MASK w.msk\nELEVATION w.ele\nGRIDSIZE 10\nROWS 2\nCOLS 3\nOUTROW 1\n"
                      "OUTCOL 3\nOUTSLOPE 0.01\nTIMESTEP 10\nTOT_TIME 1\nPRECIP_UNIF\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nOVERTYPE 1\nRAIN_INTENSITY 10\n"
                      "RAIN_DURATION 30\nHYD_FREQ 1\nMAP_FREQ 60\nSUMMARY w.sum\nOUTLET_HYDRO w.hyd\n"
                      "MAPPING_TABLE w.cmt\nRETEN_DEPTH\nGREEN_AMPT\nTIME_SERIES_FILE w.ts\n");
}

// Holds copies, since the values are compared after run_pluvo has returned.
struct cells_seen {
  std::vector<double> rough, retention, ks, hc, porosity, moisture, surface;
};

TEST(MappingTableRun, PropertiesReachEveryCellInSIUnits) {
  pluvo_test::scratch_dir dir;
  write_project("soil.idx");
  cells_seen seen;
  pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
    // The tables have been applied by this phase; calls for other phases are ignored so that they
    // cannot overwrite the copy.
    if (std::string(phase) != "build_cell_connectivity") return;
    seen = {m.overland.dist_rough, m.retent_dep, m.ks_cell, m.hc_cell, m.porosity_cell, m.initial_moisture_cell,
            m.surface_moisture};
  });
  const std::string out = pluvo::printed_by([] { pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
  EXPECT_NE(out.find("\nChecking 2D grid mapping tables...\n  Roughness..........................Y\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  G&A Infiltration...................Y\n  G&A Soil Moisture..................Y\n"),
            std::string::npos);
  EXPECT_NE(out.find("Running....\n"), std::string::npos) << out;
  EXPECT_EQ(seen.rough, (std::vector<double>{0.0, 0.1, 0.4, 0.4, 0.1, 0.1, 0.4}));
  // Retention goes from mm to m, so 2 becomes 0.002 and 5 becomes 0.005.
  EXPECT_EQ(seen.retention, (std::vector<double>{0.0, 0.002, 0.005, 0.005, 0.002, 0.002, 0.005}));
  const double ks1 = 3.6 / 360000.0, ks2 = 0.36 / 360000.0;  // cm/h to m/s: 1e-5 and 1e-6
  // Compared exactly, so a conversion that rounds differently from 3.6 / 360000 would fail here.
  EXPECT_EQ(seen.ks, (std::vector<double>{0.0, ks2, ks2, ks1, ks1, ks1, ks1}));
  EXPECT_DOUBLE_EQ(seen.ks[3], 1.0e-5);
  // From cm to m: soil 1 has 25 and gives 0.25, soil 2 has 10 and gives 0.10.
  EXPECT_DOUBLE_EQ(seen.hc[3], 0.25);
  EXPECT_DOUBLE_EQ(seen.hc[1], 0.10);
  EXPECT_EQ(seen.porosity, (std::vector<double>{0.0, 0.5, 0.5, 0.45, 0.45, 0.45, 0.45}));
  EXPECT_EQ(seen.moisture, (std::vector<double>{0.0, 0.3, 0.3, 0.2, 0.2, 0.2, 0.2}));
  EXPECT_EQ(seen.surface, seen.moisture);  // the surface layer starts at the initial moisture
}

// The second run shows that nothing is left over from the first: a list that was not released
// would hold two entries, or the loading line would be missing.
TEST(MappingTableRun, TimeSeriesIndexIsLoadedOnceInEachRun) {
  pluvo_test::scratch_dir dir;
  write_project("soil.idx");
  for (int run = 1; run <= 2; ++run) {
    size_t entries = 0;
    // Set again in each pass, because it writes to that pass's own entries variable.
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state&) {
      if (std::string(phase) == "build_cell_connectivity") entries = pluvo::time_series_index_list.size();
    });
    const std::string out = pluvo::printed_by([] { pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
    const std::string line = "Adding table to list: inflow... Success!\n";
    const size_t first = out.find(line);
    EXPECT_NE(first, std::string::npos) << run;
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << run;  // five tables read, one loading
    EXPECT_EQ(entries, 1u) << run;
    EXPECT_TRUE(pluvo::time_series_index_list.empty()) << run;  // released with the run
  }
}

TEST(MappingTableRun, AMissingIndexMapStopsTheRun) {
  pluvo_test::scratch_dir dir;
  write_project("gone.idx");
  // Cleared first, so that a true value at the end can only come from this run.
  pluvo::run_stopped_on_error = false;
  const std::string out = pluvo::printed_by([] { pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
  EXPECT_NE(out.find("  G&A Infiltration...................N\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nUnable to open index file gone.idx\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
  EXPECT_TRUE(pluvo::run_stopped_on_error);
}

// An index map lies on the watershed mask's grid and never moves it: a header off by round-off is
// read and leaves the mask's edges, one moved 10 km north stops the run naming both sets of edges.
TEST(MappingTableRun, AnIndexMapsHeaderNeverMovesTheGrid) {
  // The first map is off by 0.05, within the 0.1 m allowed; the second by 10000. Both keep the
  // height of 20, so only the position differs. A null refusal means the run is expected to go on.
  const struct {
    const char* north;
    const char* south;
    const char* refusal;
  } cases[] = {
      {"30.05", "10.05", nullptr},
      {"10030", "10010",
       "\nError: The edges of map land.idx (north 10030.00, south 10010.00, east 30.00, west 0.00) differ from the "
       "watershed mask's (north 30.00, south 10.00, east 30.00, west 0.00) by more than 0.1 m.\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    write_project("soil.idx");
    // Replaces the land.idx that write_project has just written, so the order of the two calls
    // matters.
    write_file("land.idx", std::string("north: ") + c.north + "\nsouth: " + c.south +
                               "\neast: 30\nwest: 0\nrows: 2\ncols: 3\n1 2 2\n1 1 2\n");
    double north = 0.0, south = 0.0;
    std::vector<double> rough;
    pluvo::set_phase_observer([&](const char* phase, int, pluvo::model_state& m) {
      if (std::string(phase) != "build_cell_connectivity") return;
      north = m.grid_north, south = m.grid_south;
      rough = m.overland.dist_rough;
    });
    pluvo::run_stopped_on_error = false;
    const std::string out = pluvo::printed_by([] { pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
    if (c.refusal) {
      EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
      EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
      EXPECT_TRUE(pluvo::run_stopped_on_error);
      // A refused run has no accepted grid to compare, so the checks below are left to the other
      // case.
      continue;
    }
    EXPECT_FALSE(pluvo::run_stopped_on_error) << out;
    // The mask's own edge, not the 30.05 of the index map.
    EXPECT_EQ(north, 30.0);
    EXPECT_EQ(south, 10.0);
    EXPECT_EQ(rough, (std::vector<double>{0.0, 0.1, 0.4, 0.4, 0.1, 0.1, 0.4}));
  }
}

// What a table's ids or columns leave open, through the project reader: an id given twice and an
// id of the map without a row are said (the run goes on, as stored projects take them), and a
// description that runs into the values or a negative roughness stops the run naming the value.
TEST(MappingTableRun, TableIdsAndColumnsAreSaidOrRefused) {
  struct table_case {
    const char* what;
    std::string from, to;  // one change to the mapping-table file
    std::string expected;
    bool stops;
  };
  // The id takes 6 columns and the description 78, so 0.10 begins at column 85. Reading from
  // column 87 would find only its last two characters, "10", and turn 0.10 into 10.
  const std::string long_row = "     1" + std::string(78, 'x') + "0.10\n";
  // In the first case id 2 loses its row to id 5, and cells 1 and 2 carry it. In the second both
  // rows have id 2, so id 1, on cells 1, 4 and 5, has none and two warnings follow. In the last,
  // cell 2 is named because it is the first cell with land use 2.
  const std::vector<table_case> cases = {
      {"a soil class without a row", table_row(2, "0.36 10 0.5 0.25 0.03 0.35 0.15"),
       table_row(5, "0.36 10 0.5 0.25 0.03 0.35 0.15"),
       "Warning: Id 2 of the index map soil.idx (2 cells) has no row in the GREEN_AMPT_INFILTRATION table of the "
       "mapping-table file w.cmt; its cells take 0 for every value of the table.\n",
       false},
      {"a retention id given twice", table_row(1, "2") + table_row(2, "5"), table_row(2, "2") + table_row(2, "5"),
       "Warning: Id 2 is given twice in the RETENTION table of the mapping-table file w.cmt (rows 1 and 2); the later "
       "row's values stand.\n"
       "Warning: Id 1 of the index map land.idx (3 cells) has no row in the RETENTION table of the mapping-table "
       "file w.cmt; its cells take 0 for every value of the table.\n",
       false},
      {"a description past column 86", table_row(1, "0.1"), long_row,
       "Error: Row 1 of the ROUGHNESS table of the mapping-table file w.cmt holds text across columns 86 and 87 "
       "(\"xxxx0.10\" from column 81): its description runs past column 86, the last of its 80 columns, into the "
       "values, which begin at column 87 and would be read from the description's last characters.\n",
       true},
      {"a negative roughness", table_row(2, "0.4"), table_row(2, "-0.25"),
       "Error: The Manning n -0.25 of cell 2 (row 1, column 2) from the mapping-table file w.cmt is outside the range "
       "0 to 1000.\n",
       true},
  };
  for (const table_case& c : cases) {
    pluvo_test::scratch_dir dir;
    write_project("soil.idx");
    std::string text = pluvo_test::read_file("w.cmt");
    const size_t at = text.find(c.from);
    // Stops the test if write_project no longer contains the text to be changed; replacing at npos
    // would throw. Only the first occurrence is changed.
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    write_file("w.cmt", text);
    pluvo::run_stopped_on_error = false;
    const std::string out = pluvo::printed_by([] { pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << "\n" << out;
    // True on the left means the run never started, so one line covers both the cases that stop
    // and those that only warn.
    EXPECT_EQ(out.find("Running....") == std::string::npos, c.stops) << c.what;
    EXPECT_EQ(pluvo::run_stopped_on_error, c.stops) << c.what;
  }
}

}  // namespace
