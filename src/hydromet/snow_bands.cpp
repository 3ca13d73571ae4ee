// The melt parameters of every cell: a card for the whole grid, else the elevation band that
// holds the cell, else a fixed default; and the run's base and rain/snow temperatures.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/checked_file.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// One melt parameter: its per-cell array, whether its card was given, the card value, the
// default, and its column in a band row.
struct melt_parameter {
  // Points into the model state, so writing through it changes the model's own array; the entry
  // must not outlive that state.
  std::vector<double>* cells;
  int card_given;
  double card;
  double fallback;
  // Counts from 0, and columns 0 and 1 are the elevation limits, so parameters start at 2.
  int column;
};

// Takes a snapshot of the card flags and values at the time of the call, with pointers to the
// per-cell arrays. The order matters: the callers take entry 0 as the smallest melt factor and
// entry 1 as the largest. The last number of each entry must match the position of its heading in
// band_header.
std::array<melt_parameter, 8> melt_parameters(model_state& m) {
  return {{
      {&m.snow_mf_min_cell, m.nwsrfs_mf_min_flag, m.nwsrfs_mf_min, 0.0, 2},
      {&m.snow_mf_max_cell, m.nwsrfs_mf_max_flag, m.nwsrfs_mf_max, 1.2, 3},
      {&m.snow_scf_cell, m.nwsrfs_scf_flag, m.nwsrfs_scf, 1.0, 4},
      {&m.snow_fr_use_cell, m.nwsrfs_fr_use_flag, m.nwsrfs_fr_use, 0.0, 5},
      {&m.snow_tipm_cell, m.nwsrfs_tipm_flag, m.nwsrfs_tipm, 0.2, 6},
      {&m.snow_nmf_cell, m.nwsrfs_nmf_flag, m.nwsrfs_nmf, 0.2, 7},
      {&m.snow_fua_cell, m.nwsrfs_fua_flag, m.nwsrfs_fua, 0.18, 8},
      {&m.snow_plwhc_cell, m.nwsrfs_plwhc_flag, m.nwsrfs_plwhc, 0.05, 9},
  }};
}

// Serves both to check the headings of the file, word for word and case-sensitive, and to name a
// column in messages, so its order is the column order of a row.
const char* const band_header[10] = {"Lower_Elevation", "Upper_Elevation", "MF_Min", "MF_Max", "SCF",
                                     "FR_USE",          "TIPM",            "NMF",    "FUA",    "PLWHC"};

const char* const band_help =
    "The Elevation based NWSRFS input file should have the following format: \n\n"
    "Number_Bands:\tint(number of elevation bands) \n"
    "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n"
    "0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n"
    "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n";

// Reads at most 255 characters; the rest of a longer word comes back with the next call. At the
// end of the file the word is emptied, so a caller that only compares the word still sees a
// mismatch.
bool next_word(std::FILE* f, std::string& word) {
  char buffer[256];
  if (std::fscanf(f, "%255s", buffer) != 1) {
    word.clear();
    return false;
  }
  word = buffer;
  return true;
}

// The values a band row may give, by column (FUA has no effect and is not checked): as the
// project cards of the same parameters.
struct band_range {
  int column;
  double high;
  // True makes the upper limit itself invalid: 1 passes in column 5 but fails in column 9.
  bool high_excluded;
  const char* range;
};
constexpr band_range band_ranges[] = {
    {2, 1e300, false, "the smallest melt factor must be a number of at least 0"},
    {3, 1e300, false, "the largest melt factor must be a number of at least 0"},
    {4, 1e300, false, "the snowfall correction factor must be a number of at least 0"},
    {5, 1.0, false, "the share of the precipitation taken as rain must be a number from 0 to 1"},
    {6, 1.0, false, "the antecedent temperature index parameter must be a number from 0 to 1"},
    {7, 1e300, false, "the negative melt factor must be a number of at least 0"},
    {9, 1.0, true, "the liquid water the pack holds must be a fraction of its water from 0 up to, but not including, 1"},
};

// The seasonal melt factor swings between the two: the smallest above the largest would give
// the most melt in midwinter.
bool band_row_holds(const std::array<double, 10>& row, const melt_parameter& low, const melt_parameter& high, int band,
                    const std::string& name) {
  // The row's own values are checked even where a card will replace them; the first one out of
  // range stops the run.
  for (const band_range& r : band_ranges) {
    const double v = row[size_t(r.column)];
    if (std::isfinite(v) && v >= 0.0 && (r.high_excluded ? v < r.high : v <= r.high)) continue;
    stop_run("Error: band %d of the elevation based NWSRFS snow input parameter file %s gives %s %s; %s.\n", band,
             name.c_str(), band_header[r.column], exact_text(v).c_str(), r.range);
    return false;
  }
  // Compares the pair that will really apply, a card taking the place of the row's value. With a
  // card of 0.5 for the smallest, a row giving 2.0 and 1.2 passes, since 0.5 is at most 1.2.
  const double smallest = low.card_given ? low.card : row[size_t(low.column)];
  const double largest = high.card_given ? high.card : row[size_t(high.column)];
  if (smallest <= largest) return true;
  stop_run("Error: band %d of the elevation based NWSRFS snow input parameter file %s gives a smallest melt factor "
           "of %s (%s) above the largest, %s (%s); the smallest must be at most the largest.\n",
           band, name.c_str(), exact_text(smallest).c_str(), low.card_given ? "card NWSRFS_MF_MIN" : "MF_Min",
           exact_text(largest).c_str(), high.card_given ? "card NWSRFS_MF_MAX" : "MF_Max");
  return false;
}

// The same for the cards over the whole grid, when no band file has a say (a card left out
// takes its default).
bool card_melt_factors_in_order(const melt_parameter& low, const melt_parameter& high) {
  // With only NWSRFS_MF_MIN given as 1.5, the largest is the default 1.2 and the run stops.
  const double smallest = low.card_given ? low.card : low.fallback;
  const double largest = high.card_given ? high.card : high.fallback;
  if (smallest <= largest) return true;
  // Without a card for the largest, only the card for the smallest can break the order, as the
  // defaults 0.0 and 1.2 keep it.
  if (high.card_given)
    stop_run("Error: Project cards NWSRFS_MF_MIN and NWSRFS_MF_MAX give %s and %s; the smallest melt factor must be "
             "at most the largest.\n",
             exact_text(smallest).c_str(), exact_text(largest).c_str());
  else
    stop_run("Error: Project card NWSRFS_MF_MIN gives %s; the smallest melt factor must be at most the largest, %s "
             "without NWSRFS_MF_MAX.\n",
             exact_text(smallest).c_str(), exact_text(largest).c_str());
  return false;
}

void stop_with_format_help(const std::string& name) {
  stop_run("Error reading elevation based NWSRFS snow input parameter file: %s\n\n%s", name.c_str(),
           band_help);
}

// Applies the band rows of the open file; false when the run must stop.
bool apply_band_file(model_state& m, std::FILE* f, const std::string& name) {
  const int n = m.cell_count;
  // Collects faults in the label, count and headings, so that each prints its line before the one
  // stop with the format help.
  bool bad = false;
  int bands = 0;
  std::string word;
  next_word(f, word);
  if (word != "Number_Bands:") {
    std::printf("Error reading elevation based NWSRFS snow input parameter file: %s\n", name.c_str());
    bad = true;
  } else if (std::string text; scan_whole_int(f, bands, text) != 1) {
    // A count that is present but unreadable gets a message quoting it; when no text came back,
    // the format help is given instead.
    if (!text.empty()) {
      stop_run("Error: Number_Bands in the elevation based NWSRFS snow input parameter file %s is \"%.100s\", which "
               "is not a whole number.\n",
               name.c_str(), text.c_str());
      return false;
    }
    bad = true;
  }
  for (const char* expected : band_header) {
    next_word(f, word);
    if (word != expected) {
      std::printf("Error reading elevation based NWSRFS snow input parameter file: %s\n", name.c_str());
      bad = true;
    }
  }
  if (bad) {
    stop_with_format_help(name);
    return false;
  }
  const auto parameters = melt_parameters(m);
  // A count below 1 reads no rows, and the cells keep the values they were filled with before the
  // call.
  for (int b = 1; b <= bands; ++b) {
    std::array<double, 10> row{};
    for (double& v : row) {
      std::string text;
      const int got = scan_whole_real(f, v, text);
      if (got == 0) {
        // The offset of v within the row, plus 1, gives the position as a reader of the file
        // counts it.
        stop_run("Error: value %d of band %d in the elevation based NWSRFS snow input parameter file %s is "
                 "\"%.100s\", which is not a number.\n",
                 int(&v - row.data()) + 1, b, name.c_str(), text.c_str());
        return false;
      }
      if (got != 1) {
        // A short row would apply values nobody gave to a whole elevation range.
        stop_with_format_help(name);
        return false;
      }
    }
    // Checked before any cell is touched, so a refused row applies nothing; the bands before it
    // have already been written.
    if (!band_row_holds(row, parameters[0], parameters[1], b, name)) return false;
    for (int c = 1; c <= n; ++c) {
      const double e = m.elevation[size_t(c)];
      // Both limits are exclusive: a band from 0 to 500 takes a cell at 499.9 but not one at 500.
      // Where bands overlap, the later row wins.
      if (!(row[0] < e && e < row[1])) continue;
      // The choice is made per parameter, so one card can hold for the whole grid while the bands
      // set the others.
      for (const melt_parameter& p : parameters)
        if (!p.card_given) (*p.cells)[size_t(c)] = row[size_t(p.column)];
    }
  }
  return true;
}

}  // namespace

// Fills the arrays in order of precedence: card or default first, then band rows over the
// parameters without a card. Runs that are not long-term get only the two temperatures.
void read_nwsrfs_elevation_bands(model_state& m) {
  m.snow_base_temp = m.snow_temp_base_flag ? m.snow_temp_base : 0.0;
  m.snow_px_temp = m.snow_pxtemp_flag ? m.snow_pxtemp : 0.0;
  // Cells are numbered from 1, so the arrays have one more entry, at index 0.
  const size_t cells = size_t(m.cell_count) + 1;
  // In this case only the snowfall correction factor is set per cell; no band file is read and the
  // other melt arrays are left alone.
  if (m.long_term && m.eb_snow) {
    m.snow_scf_cell.assign(cells, m.nwsrfs_scf_flag ? m.nwsrfs_scf : 1.0);
    return;
  }
  if (!m.long_term) return;
  m.melt_factor_const = m.nwsrfs_mf_constant;
  const auto parameters = melt_parameters(m);
  // Must come before the band file is applied: it gives the arrays their size, which the band code
  // indexes without checking, and gives cells outside the bands their values.
  for (const melt_parameter& p : parameters) p.cells->assign(cells, p.card_given ? p.card : p.fallback);
  // With a band file and at most one of the two melt factor cards, the pair differs by band and is
  // checked row by row. With both cards no row can change it, so it is checked here, before the
  // file is opened.
  const bool cards_decide = !m.nwsrfs_elev_snow_flag || (parameters[0].card_given && parameters[1].card_given);
  if (cards_decide && !card_melt_factors_in_order(parameters[0], parameters[1])) return;
  if (!m.nwsrfs_elev_snow_flag) return;
  const std::string& name = m.nwsrfs_elev_snow_file;
  if (!checked_file_open(m.nwsrfs_elev_snow_stream, name.c_str(), "r")) {
    stop_run("Cannot open elevation based NWSRFS snow input parameter file: %s\n", name.c_str());
    return;
  }
  // The result is not needed: a failure has already called stop_run, and the stream is closed
  // either way.
  apply_band_file(m, m.nwsrfs_elev_snow_stream.stream, name);
  checked_file_close(m.nwsrfs_elev_snow_stream);
}

}  // namespace pluvo
