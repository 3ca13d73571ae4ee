#pragma once
// A whole project in the scratch directory: a 2 x 3 watershed tilted east to its outlet at row 1,
// column 3, a project file of the usual cards plus the caller's, run through the real reader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "common/error_state.hpp"
#include "common/printed.hpp"
#include "input/input_phases.hpp"
#include "output/output_phases.hpp"
#include "input/project_cards.hpp"
#include "record/model_state.hpp"
#include "run/run_phases.hpp"
#include "common/process.hpp"
#include "run/driver.hpp"
#include "run/scratch_dir.hpp"

namespace pluvo_test {

// 10 m cells; the grid header every map of the project shares.
inline const char* strip_header() { return "north: 30\nsouth: 10\neast: 30\nwest: 0\nrows: 2\ncols: 3\n"; }

// A map of the strip watershed holding one value in every cell.
inline std::string strip_map(const char* value) {
  const std::string v = value;
  return std::string(strip_header()) + v + " " + v + " " + v + "\n" + v + " " + v + " " + v + "\n";
}

// A map of some watershed holding one value in every cell.
using uniform_map = std::string (*)(const char* value);

// The soil maps of Green and Ampt with redistribution (1 cm/h unless given, 10 cm of suction,
// porosity 0.45, pore index 0.3, residual 0.05) at the given initial moisture, on the strip
// unless another watershed's map is given; returns their cards.
inline std::string redistribution_soil(const char* moisture, uniform_map map = strip_map,
                                       const char* conductivity = "1") {
  write_file("k.map", map(conductivity));
  write_file("h.map", map("10"));
  write_file("p.map", map("0.45"));
  write_file("w.map", map(moisture));
  write_file("l.map", map("0.3"));
  write_file("r.map", map("0.05"));
  return "INF_REDIST\nCONDUCTIVITY k.map\nCAPILLARY h.map\nPOROSITY p.map\nMOISTURE w.map\nPORE_INDEX l.map\n"
         "RESIDUAL_SAT r.map\n";
}

// Cell elevations fall 0.1 m per cell toward the outlet column.
inline void write_strip_grid() {
  write_file("w.msk", std::string(strip_header()) + "1 1 1\n1 1 1\n");
  write_file("w.ele", std::string(strip_header()) + "10.2 10.1 10.0\n10.2 10.1 10.05\n");
}

// Ten minutes of 36 mm/h uniform rain, half an hour in all at 10 s steps.
inline std::string strip_cards() {
  return "WATERSHED_MASK w.msk\nELEVATION w.ele\nGRIDSIZE 10\nROWS 2\nCOLS 3\nOUTROW 1\nOUTCOL 3\n"
         "OUTSLOPE 0.01\nTIMESTEP 10\nTOT_TIME 30\nOVERTYPE 1\nMANNING_N 0.03\nPRECIP_UNIF\n"
         "RAIN_INTENSITY 36\nRAIN_DURATION 10\nSTART_DATE 2020 6 1\nSTART_TIME 10 0\nHYD_FREQ 5\n"
         "MAP_FREQ 60\nSUMMARY w.sum\nOUTLET_HYDRO w.hyd\n";
}

// The cards of an event run of uniform rain made continuous: storms from storms.gag
// (Thiessen), hourly KAL weather from met.kal, Penman-Monteith evapotranspiration with the maps
// below, and the caller's soil cards.
inline std::string continuous_cards(std::string cards, const std::string& soil_cards) {
  const std::string rain = "PRECIP_UNIF\n";
  cards.replace(cards.find(rain), rain.size(), "PRECIP_FILE storms.gag\nRAIN_THIESSEN\n");
  for (const char* card : {"RAIN_INTENSITY ", "RAIN_DURATION ", "START_DATE ", "START_TIME "}) {
    const size_t at = cards.find(card);
    cards.erase(at, cards.find('\n', at) + 1 - at);
  }
  return cards + "LONG_TERM\nHMET_KAL met.kal\nLATITUDE 40\nLONGITUDE -105\nGMT -7\nET_CALC_PENMAN\n"
                 "ALBEDO a.map\nVHEIGHT v.map\nTCOEFF t.map\nCANOPY c.map\nWILTING_POINT wp.map\n" + soil_cards;
}

// The strip as a continuous run at 60 s steps.
inline std::string long_term_cards(const std::string& soil_cards) {
  std::string cards = strip_cards();
  cards.replace(cards.find("TIMESTEP 10"), 11, "TIMESTEP 60");
  return continuous_cards(cards, soil_cards);
}

// The surface maps the long-term cards name, on the strip unless another watershed's map is given.
inline void write_long_term_maps(uniform_map map = strip_map) {
  write_file("a.map", map("0.2"));
  write_file("v.map", map("0.3"));
  write_file("t.map", map("0.8"));
  write_file("c.map", map("60"));
  write_file("wp.map", map("0.1"));
}

struct project_result {
  std::string out;      // what the run printed
  bool stopped = false;  // the run stopped on a reported error: the program exits with 1
};

// Writes w.prj with the cards and runs it in this process on the given number of threads.
inline project_result run_project_cards(const std::string& cards, int threads) {
  write_file("w.prj", "PLUVOPROJECT\n" + cards);
  pluvo::run_stopped_on_error = false;
  const int before = pluvo::thread_count;
  pluvo::set_thread_count(threads);
  project_result r;
  r.out = pluvo::printed_by([] { pluvo::run_pluvo("w.prj", nullptr, "w.prj"); });
  pluvo::set_thread_count(before);
  r.stopped = pluvo::run_stopped_on_error;
  pluvo::run_stopped_on_error = false;
  return r;
}

// Writes the grid and w.prj with the usual cards and extra ones, and runs it in this process on
// one thread (six cells need no team). edit_inputs may change the written files first.
inline project_result run_strip_project(const std::string& extra_cards,
                                        const std::function<void()>& edit_inputs = nullptr);

// The same with the whole list of cards given.
inline project_result run_strip_cards(const std::string& cards, const std::function<void()>& edit_inputs = nullptr) {
  write_strip_grid();
  if (edit_inputs) edit_inputs();
  return run_project_cards(cards, 1);
}

// The strip in the north-west corner of a side x side basin, enough cells for a thread team.
// corner holds the strip's six elevations (row by row); the other cells fall 0.002 m per cell
// from 10.4 m away from the corner, so their rain ponds in the far corner and the strip sees
// only its own. The usual cards with the basin's size.
inline std::string write_corner_basin(int side, const std::array<double, 6>& corner = {10.2, 10.1, 10.0, 10.2, 10.1, 10.05}) {
  char line[160];
  std::snprintf(line, sizeof line, "north: 30\nsouth: %d\neast: %d\nwest: 0\nrows: %d\ncols: %d\n", 30 - 10 * side,
                10 * side, side, side);
  std::string mask = line, elevation = line;
  for (int r = 1; r <= side; r++) {
    for (int c = 1; c <= side; c++) {
      const double z = r <= 2 && c <= 3 ? corner[size_t(3 * (r - 1) + c - 1)] : 10.4 - 0.002 * (r + c - 3);
      std::snprintf(line, sizeof line, c > 1 ? " %.3f" : "%.3f", z);
      elevation += line;
      mask += c > 1 ? " 1" : "1";
    }
    elevation += "\n";
    mask += "\n";
  }
  write_file("w.msk", mask);
  write_file("w.ele", elevation);
  std::string cards = strip_cards();
  const std::string strip_size = "ROWS 2\nCOLS 3\n";
  std::snprintf(line, sizeof line, "ROWS %d\nCOLS %d\n", side, side);
  cards.replace(cards.find(strip_size), strip_size.size(), line);
  return cards;
}

// The basin with its grid under other names (b.msk, b.ele): the strip's runs write w.msk and
// w.ele again before each run.
inline std::string write_corner_basin_apart(int side) {
  std::string cards = write_corner_basin(side);
  for (auto [from, to] : {std::pair{"w.msk", "b.msk"}, {"w.ele", "b.ele"}}) {
    write_file(to, read_file(from));
    cards.replace(cards.find(from), 5, to);
  }
  return cards;
}

inline project_result run_strip_project(const std::string& extra_cards, const std::function<void()>& edit_inputs) {
  return run_strip_cards(strip_cards() + extra_cards, edit_inputs);
}

// The set-up of a run up to its time loop, for a project that asks for a process not offered:
// the driver's own set-up, with the refusal checked and then lifted, so the readers of that
// process's inputs still run as they will once it is built. What they printed; inspect sees the
// record once the grids are set up; the project's files are closed afterwards.
struct set_up_result {
  std::string out;
  bool refused = false;  // the option checks named something not offered
  bool stopped = false;  // a reader stopped the set-up after the refusal was lifted
};

inline set_up_result set_up_past_refusal(
    const char* project, const std::function<void(pluvo::model_state&)>& inspect = nullptr) {
  pluvo::set_up_only request{inspect};
  const bool stopped_before = pluvo::run_stopped_on_error;
  set_up_result r;
  r.out = pluvo::printed_by([&] { pluvo::run_set_up_only(project, request); });
  r.refused = request.refused;
  r.stopped = pluvo::error_state.error_terminate != 0;
  pluvo::run_stopped_on_error = stopped_before;
  return r;
}

// The number after label in text, NAN when the label is missing.
inline double number_after(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The numbers after every occurrence of label in text, in order (one per event for an event line).
inline std::vector<double> numbers_after(const std::string& text, const std::string& label) {
  std::vector<double> found;
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + label.size()))
    found.push_back(std::strtod(text.c_str() + at + label.size(), nullptr));
  return found;
}

// The error percentages of the run's constituent summaries (land, streams, lakes and the whole
// watershed) in the summary file, in the order written.
inline std::vector<double> run_balance_errors(const std::string& sum) {
  std::vector<double> errors;
  const size_t start = sum.find(" *************   Overland Transport Summaries");
  if (start == std::string::npos) return errors;
  for (size_t at = start; (at = sum.find("mass balance error", at)) != std::string::npos; ++at) {
    const size_t end = sum.find(" percent", at);
    const size_t value = sum.find_last_of(' ', end - 1);
    errors.push_back(std::strtod(sum.substr(value, end - value).c_str(), nullptr));
  }
  return errors;
}

// The error percentages of the events' constituent balances (the dotted lines), in order.
inline std::vector<double> event_balance_errors(const std::string& sum) {
  std::vector<double> errors;
  for (size_t at = 0; (at = sum.find("mass balance error %", at)) != std::string::npos; ++at) {
    const size_t end = sum.find('\n', at);
    errors.push_back(std::strtod(sum.c_str() + sum.find_last_of(' ', end - 1), nullptr));
  }
  return errors;
}

}  // namespace pluvo_test
