#pragma once
// The demos on the Luxembourg grid made continuous runs: the demo storm on given days of June
// 2020, the hourly weather of the long-term tests and the surface maps over the whole grid; and
// the figures of summary lines.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace pluvo_test {

// A map of the demo's Luxembourg grid holding one value in every cell.
inline std::string luxa_map(const char* value) {
  std::istringstream mask(read_file("luxa.msk"));
  std::string map, line;
  for (int i = 0; i < 6 && std::getline(mask, line); ++i) map += line + "\n";
  std::string row = value;
  for (int c = 1; c < 28; ++c) row += std::string(" ") + value;
  for (int r = 0; r < 33; ++r) map += row + "\n";
  return map;
}

// The demo storm of 1 June 2026 (from the contaminant demo) on the given days of June 2020, the
// days of the long-term weather, e.g. {"2020 6 1 ", "2020 6 2 "}.
inline std::string demo_storms(const std::vector<const char*>& days) {
  const std::string storm = read_file(std::string(PLUVO_TEST_DATA) + "/../examples/demo-contaminant/demo_storm.gag");
  std::string storms;
  for (const char* day : days) {
    std::string s = storm;
    for (size_t at = s.find("2026 6 1 "); at != std::string::npos; at = s.find("2026 6 1 ", at)) s.replace(at, 9, day);
    storms += s;
  }
  return storms;
}

// A demo's cards as a continuous run: continuous_cards turns uniform rain into the storms of
// storms.gag; the soil keeps its water between storms with redistribution.
inline std::string continuous_demo_cards(const std::string& project) {
  std::istringstream in(read_file(project));
  std::string cards, line;
  std::getline(in, line);  // PLUVOPROJECT
  while (std::getline(in, line)) {
    const std::string card = line.substr(0, line.find(' '));
    if (card == "#" || card == "PRECIP_FILE" || card == "RAIN_THIESSEN" || card == "TOT_TIME" ||
        card == "PRECIP_UNIF" || card == "RAIN_INTENSITY" || card == "RAIN_DURATION" || card == "START_DATE" ||
        card == "START_TIME")
      continue;
    cards += (card == "GREEN_AMPT" ? std::string("INF_REDIST") : line) + "\n";
  }
  cards += "PRECIP_UNIF\nRAIN_INTENSITY 0\nRAIN_DURATION 0\nSTART_DATE 2020 6 1\nSTART_TIME 12 0\n";
  return continuous_cards(cards, "");
}

// The weather of the given days and the surface maps of the continuous cards, on the grid.
inline void write_continuous_demo_inputs(int days) {
  write_file("met.kal", june_weather(days));
  write_long_term_maps(luxa_map);
}

// The contaminant demo as a continuous run of two storms (1 and 2 June 2020) on three days of
// weather, written into the current folder; returns its cards. Its cut-off ends the first storm's
// event in the night, before the second storm.
inline std::string continuous_contaminant_demo() {
  copy_example("demo-contaminant");
  write_file("storms.gag", demo_storms({"2020 6 1 ", "2020 6 2 "}));
  write_continuous_demo_inputs(3);
  return continuous_demo_cards("demo_contaminant.prj") + "EVENT_MIN_Q 1\n";
}

// The figure closing each line of text that starts with label, before an optional "percent".
inline std::vector<double> figures_of(const std::string& text, const std::string& label) {
  std::vector<double> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label, 0) != 0) continue;
    if (const size_t p = line.find("percent"); p != std::string::npos) line.erase(p);
    const size_t end = line.find_last_not_of(' ');
    const size_t start = line.find_last_of(' ', end);
    found.push_back(std::strtod(line.c_str() + start + 1, nullptr));
  }
  return found;
}

}  // namespace pluvo_test
