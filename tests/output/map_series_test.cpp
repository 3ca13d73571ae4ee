// The gridded output forms byte for byte on a 2 x 3 grid with one inactive cell, and the writer
// of one gridded series.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "output/map_series.hpp"
#include "output/output_phases.hpp"
#include "record/model_state.hpp"
#include "output/written_file.hpp"
#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;

// Row 1: active, active, inactive; row 2 all active; values 1..5 in row-major order.
struct small_grid {
  // Zero marks an inactive cell and active cells are numbered from 1, so values[0] is a filler
  // that no cell refers to.
  pluvo::grid<int32_t> mask{2, 3, 0};
  double values[6] = {0.0, 0.5, 1.25, 2.0, 3.5, 10.0};
  small_grid() {
    // The counter moves only on active cells, so the number skips the hole: (1,1) and (1,2) get 1
    // and 2, (1,3) stays 0, and row 2 gets 3, 4 and 5. values is indexed by these numbers, not by
    // position in the grid.
    int k = 0;
    for (int r = 1; r <= 2; r++)
      for (int c = 1; c <= 3; c++)
        if (!(r == 1 && c == 3)) mask(r, c) = ++k;
  }
};

using pluvo_test::hex;
using pluvo_test::written;

TEST(MapSeries, TextFormsAreByteExact) {
  pluvo_test::scratch_dir dir;
  small_grid g;
  struct form {
    const char* what;
    std::string text;
    std::string expected;
  };
  const form forms[] = {
      {"ASCII grid", written([&](std::FILE* f) {
         // The arguments run north 30, south 10, east 30, west 0, then rows, columns, values and
         // cell size. The header gives the centre of the lower left cell, half a cell in from the
         // corner: 0 + 10/2 = 5 and 10 + 10/2 = 15. The inactive cell prints as the no-data value
         // here, but as zero in the GRASS form below.
         pluvo::write_ascii_grid_header(f, g.mask, 30, 10, 30, 0, 2, 3, g.values, 10);
       }),
       "ncols \t3\nnrows \t2\nxllcenter      5.00\nyllcenter     15.00\ncellsize     10.00\n"
       "NODATA_value -9999.99\n0.5000 1.2500 -9999.9900 \n2.0000 3.5000 10.0000 \n"},
      {"GRASS grid", written([&](std::FILE* f) { pluvo::write_grass_header(f, g.mask, 30, 10, 30, 0, 2, 3, g.values); }),
       "north:     30.00\nsouth:     10.00\neast:     30.00\nwest:      0.00\nrows:     2\ncols:     3\n"
       "0.500000 1.250000 0.000000 \n2.000000 3.500000 10.000000 \n"},
      {"ASCII step", written([&](std::FILE* f) {
         // A step lists the activity flags of all six cells first and then six values. The
         // inactive cell keeps its place in both lists with a 0, so a value's position still gives
         // its cell.
         pluvo::write_map_step_record(f, 60.0, 2, 3, g.mask, g.values, false);
         pluvo::write_dataset_end(f, false);
       }),
       "TS 1 60.000000\n1\n1\n0\n1\n1\n1\n0.500000\n1.250000\n0.000000\n2.000000\n3.500000\n10.000000\nENDDS\n"},
  };
  for (const form& f : forms) EXPECT_EQ(f.text, f.expected) << f.what;

  pluvo::checked_file file;
  // The header call opens the file and leaves it open for step records, so it has to be closed
  // before the bytes are read back. ND and NC are both 2 x 3 = 6, the inactive cell included.
  ASSERT_TRUE(pluvo::write_ascii_dataset_header("a.dat", file, 1010, "depth", 2, 3));
  pluvo::checked_file_close(file);
  EXPECT_EQ(read_file("a.dat"), "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1010\nND 6\nNC 6\nNAME depth\n");
}

TEST(MapSeries, BinaryFormsAreByteExactLittleEndian) {
  pluvo_test::scratch_dir dir;
  small_grid g;
  pluvo::checked_file file;
  ASSERT_TRUE(pluvo::write_binary_dataset_header("b.dat", file, 1010, "depth", 2, 3));
  pluvo::checked_file_close(file);
  // The 40-byte name is the name and zero bytes, nothing from beyond it.
  EXPECT_EQ(hex(read_file("b.dat")),
            "b80b0000" "64000000" "04000000" "6e000000" "08000000" "78000000" "02000000" "82000000"
            "a0000000" "f2030000" "aa000000" "06000000" "b4000000" "06000000" "be000000"
            "6465707468" + std::string(70, '0'));
  // The last argument picks the binary form in both calls, and they must agree or the record and
  // its end mark would be in different forms.
  const std::string step = written([&](std::FILE* f) {
    pluvo::write_map_step_record(f, 60.0, 2, 3, g.mask, g.values, true);
    pluvo::write_dataset_end(f, true);
  });
  // The record takes 4 + 2 + 8 bytes up to and including the time, then six 2-byte flags and six
  // 8-byte values, 74 in all.
  EXPECT_EQ(hex(step),
            "c8000000" "0100" "0000000000004e40"
            "0100" "0100" "0000" "0100" "0100" "0100"
            "000000000000e03f" "000000000000f43f" "0000000000000000" "0000000000000040" "0000000000000c40"
            "0000000000002440"
            "d2000000");
}

// A writer filled as its owners fill it, over the small grid, which is the model's grid.
void fill(pluvo::map_series_writer& w, const small_grid& g, pluvo::model_state& m) {
  // Initialise first: anything it sets would otherwise replace the fields assigned below.
  pluvo::map_series_writer_init(w);
  w.values = g.values;
  // The writer holds a pointer to the caller's mask, so the grid must outlive every step written
  // through it.
  w.cell_map = &g.mask;
  // The extent has to agree with the cell counts: (30 - 10) / 10 = 2 rows and (30 - 0) / 10 = 3
  // columns.
  m.grid_rows = 2;
  m.grid_cols = 3;
  m.grid_north = 30;
  m.grid_south = 10;
  m.grid_east = 30;
  m.grid_west = 0;
  m.cell_size = 10;
}

TEST(MapSeries, DatasetOfThreeStepsEndsWithItsEndMark) {
  pluvo_test::scratch_dir dir;
  small_grid g;
  auto m = std::make_unique<pluvo::model_state>();
  for (int type : {2, 3}) {
    pluvo::map_series_writer w;
    fill(w, g, *m);
    const std::string name = "d" + std::to_string(type);
    // For a dataset the third argument is the path stem, giving d2.conc and d3.conc. Type 2 is the
    // text form, type 3 the binary one.
    pluvo::map_series_writer_open(w, type, name, ".conc", ".asc", 5000, "conc_01", *m);
    for (double t : {1.0, 2.0, 3.0}) pluvo::map_series_write_step(w, t, *m);
    // Steps do not end the dataset, so the mark is written here once, after the last step and
    // while the stream is still open.
    pluvo::write_dataset_end(w.file.stream, type == 3);
    pluvo::map_series_writer_close(w);
    const std::string text = read_file(name + ".conc");
    if (type == 2) {
      EXPECT_EQ(text.rfind("DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 5000\nND 6\nNC 6\nNAME conc_01\nTS 1 1.000000\n", 0), 0u);
      // The last ENDDS must start six characters before the end, so nothing may follow it.
      EXPECT_EQ(text.size() - text.rfind("ENDDS\n"), 6u);
      size_t steps = 0;
      for (size_t at = text.find("TS 1 "); at != std::string::npos; at = text.find("TS 1 ", at + 1)) steps++;
      EXPECT_EQ(steps, 3u);
    } else {
      // Header 15 x 4 + 40 bytes, three steps of 4 + 2 + 8 + 6 x (2 + 8) bytes, the end code.
      ASSERT_EQ(text.size(), 100u + 3u * 74u + 4u);
      EXPECT_EQ(hex(text.substr(text.size() - 4)), "d2000000");
    }
  }
}

TEST(MapSeries, GridPerOutputTimeIsNumberedUnderItsDirectory) {
  pluvo_test::scratch_dir dir;
  std::filesystem::create_directories("maps");
  small_grid g;
  auto m = std::make_unique<pluvo::model_state>();
  struct naming {
    const char* directory;
    const char* first;
  };
  // An empty directory adds no slash, a missing separator is supplied, and a trailing backslash
  // comes out as a forward slash.
  const naming cases[] = {{"", "p.conc.0001.asc"}, {"maps", "maps/p.conc.0001.asc"},
                          {"maps/", "maps/p.conc.0001.asc"}, {"maps\\", "maps/p.conc.0001.asc"}};
  for (const naming& c : cases) {
    pluvo::map_series_writer w;
    fill(w, g, *m);
    pluvo::map_series_writer_open(w, 1, c.directory, ".conc", ".asc", 5000, "p", *m);
    EXPECT_FALSE(w.file.is_open()) << "no dataset file for numbered grids";
    // Each map time's grid takes the number the run's map count gives it.
    const std::string out = pluvo::printed_by([&] {
      // The file number comes from the model's map_index, not from the time passed in, so it has
      // to be set before each step.
      m->map_index = 1;
      pluvo::map_series_write_step(w, 1.0, *m);
      m->map_index = 2;
      pluvo::map_series_write_step(w, 2.0, *m);
    });
    const std::string first = c.first;
    // Dropping the last eight characters, "0001.asc", leaves the stem for the second map's name.
    const std::string second = first.substr(0, first.size() - 8) + "0002.asc";
    EXPECT_EQ(read_file(first).substr(0, 13), "ncols \t3\nnrow") << c.directory;
    EXPECT_TRUE(std::filesystem::exists(second)) << second;
    EXPECT_EQ(out.rfind("opening file ", 0), 0u) << out;
    // Three of the cases write the same two names, so the files must go or a later case could pass
    // on an earlier one's output.
    std::filesystem::remove(first);
    std::filesystem::remove(second);
  }
}

TEST(MapSeries, OutputTypeFourWritesNothing) {
  pluvo_test::scratch_dir dir;
  small_grid g;
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::map_series_writer w;
  fill(w, g, *m);
  pluvo::map_series_writer_open(w, 4, "x", ".conc", ".asc", 5000, "p", *m);
  const std::string out = pluvo::printed_by([&] { pluvo::map_series_write_step(w, 1.0, *m); });
  EXPECT_EQ(out, "");
  // The three paths cover a dataset, and a numbered grid with the directory joined without and
  // with a slash.
  EXPECT_FALSE(std::filesystem::exists("x.conc"));
  EXPECT_FALSE(std::filesystem::exists("xp.conc.0001.asc"));
  EXPECT_FALSE(std::filesystem::exists("x/p.conc.0001.asc"));
}

TEST(MapSeries, UnopenableGridStopsTheRunWithItsName) {
  pluvo_test::scratch_dir dir;
  small_grid g;
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::map_series_writer w;
  fill(w, g, *m);
  pluvo::map_series_writer_open(w, 1, "no_such_folder", ".conc", ".asc", 5000, "p", *m);
  // The error state is global, so it is reset here for the check below to see only what this step
  // sets.
  pluvo::error_state = pluvo::error_state_record();
  m->map_index = 1;
  const std::string out = pluvo::printed_by([&] { pluvo::map_series_write_step(w, 1.0, *m); });
  EXPECT_NE(out.find("Can't open map for writing: no_such_folder/p.conc.0001.asc\n"), std::string::npos) << out;
  EXPECT_EQ(pluvo::error_state.error_terminate, 1);
}

TEST(MapSeries, UnopenableDatasetHeaderSetsCode59WithThePath) {
  pluvo_test::scratch_dir dir;
  pluvo::checked_file file;
  // The check sits inside the callback because the header's return value is only available there,
  // while printed_by captures the message.
  pluvo::printed_by([&] { EXPECT_FALSE(pluvo::write_ascii_dataset_header("no_such/d.dat", file, 1, "n", 2, 3)); });
  EXPECT_EQ(pluvo::error_state.error_code, 59);
  EXPECT_EQ(pluvo::error_state.error_file_name, "no_such/d.dat");
}

}  // namespace

namespace {

// Row sums of two 2 x 3 sources and their difference, formed before each step.
TEST(MapSeries, AccumulationSumsRowsAndTheirDifference) {
  // Slot 0 of each row, and row 0 of the tables below, is a filler: the sums run from 1, and a
  // null row 0 must not be read.
  const double a1[] = {0, 1, 2, 3}, a2[] = {0, 4, 5, 6}, b1[] = {0, 0.5, 0.5, 0.5}, b2[] = {0, 1, 1, 1};
  const double* a[] = {nullptr, a1, a2};
  const double* b[] = {nullptr, b1, b2};
  pluvo::map_series_writer w;
  w.accumulate_on = 1;
  w.difference_on = 1;
  w.outer_count = 2;
  w.inner_count = 3;
  w.source_a = a;
  w.source_b = b;
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::map_series_write_step(w, 0.0, *m);  // no grid: only the accumulation
  // The results keep the same unused slot 0. Row 1 gives 1 + 2 + 3 = 6 and 3 x 0.5 = 1.5, so the
  // difference is 4.5; row 2 gives 15 - 3 = 12. These values are exact in binary, so plain
  // equality holds.
  EXPECT_EQ(w.sum_a, (std::vector<double>{0, 6, 15}));
  EXPECT_EQ(w.sum_b, (std::vector<double>{0, 1.5, 3}));
  EXPECT_EQ(w.difference, (std::vector<double>{0, 4.5, 12}));
}

}  // namespace
