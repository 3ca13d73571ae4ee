#pragma once
// The small projects the card tables run: the 2 x 3 strip under its ten minutes of rain, with a
// soil, a mapping table, a routed stream network, a lake, or hourly weather between two storms.
// Each writes its inputs into the working folder and returns its cards.
#include <functional>
#include <ostream>
#include <string>

#include "channel/strip_channel.hpp"
#include "input/table_fixture.hpp"
#include "quality/contaminant_fixture.hpp"
#include "run/whole_project.hpp"
#include "soil/long_term_project.hpp"

namespace pluvo_test {

// A card that cannot act in its project: refused before the first step when the run would be
// wrong, named once otherwise; the message byte for byte, once.
struct cannot_act_row {
  const char* name;
  const char* covers;  // the project cards whose manual rows this row shows, a word each
  std::function<std::string()> project;
  std::string message;
  bool refused;
};

inline std::ostream& operator<<(std::ostream& o, const cannot_act_row& r) { return o << r.name; }

// How many times a message stands in a text (a card that cannot act is named once).
inline size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The strip under its ten minutes of rain, Green and Ampt with redistribution on 1 cm/h soil.
inline std::string soil_strip(const std::string& cards = "") {
  return strip_cards() + redistribution_soil("0.2") + cards;
}

// The cards with one card line taken out ("MANNING_N 0.03\n" where a roughness map gives it).
inline std::string without_card(std::string cards, const std::string& line) {
  const size_t at = cards.find(line);
  if (at != std::string::npos) cards.erase(at, line.size());
  return cards;
}

inline std::string without_manning(const std::string& cards) { return without_card(cards, "MANNING_N 0.03\n"); }

// A card line of the strip replaced by another.
inline std::string with_card(std::string cards, const std::string& line, const std::string& replacement) {
  const size_t at = cards.find(line);
  if (at != std::string::npos) cards.replace(at, line.size(), replacement);
  return cards;
}

// A map of the strip holding one value, written under the name; returns the name.
inline std::string written_strip_map(const char* name, const char* value) {
  write_file(name, strip_map(value));
  return name;
}

// A mapping table file t.cmt over one index map of class 1 everywhere, holding the given tables
// (each its keyword line, NUM_IDS, header and rows); returns its card.
inline std::string mapping_table(const std::string& tables) {
  write_file("idx.map", strip_map("1"));
  write_file("t.cmt", "PLUVO_INDEX_MAP_TABLES\nINDEX_MAP idx.map \"Land use\"\n\n" + tables);
  return "MAPPING_TABLE t.cmt\n";
}

inline std::string property_table(const char* keyword, const char* values) {
  return std::string(keyword) + " \"Land use\"\nNUM_IDS 1\n    ID  Description" + std::string(72, ' ') + "Values\n" +
         table_row(1, values);
}

// The strip's routed two-link stream network; network_lines go after node 2 of link 1.
inline std::string channel_strip(const std::string& cards = "", const std::string& network_lines = "") {
  std::string network = routed_strip_network();
  const std::string node = "NODE 2\nELEV 10.2\n";
  network.replace(network.find(node), node.size(), node + network_lines);
  write_file("c.chn", network);
  write_file("c.stm", strip_stream);
  return strip_cards() + "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n" + cards;
}

// Water surfaces of the routed strip network's four computational nodes, at rest, as
// WRITE_CHAN_HOTSTART writes them (base.dht and base.qht); returns the base name.
inline std::string channel_hotstart() {
  write_file("h.dht", "1 1 10.9\n2 1 10.7\n1 2 10.4\n2 2 10.4\n");
  write_file("h.qht", "1 1 0\n2 1 0\n1 2 0\n2 2 0\n");
  return "h";
}

// The routed stream strip with one contaminant ("tracer") carried from a clean land into streams
// that start 0.5 m deep (the hotstart), with the given cards.
inline std::string contaminant_stream_strip(const std::string& cards = "") {
  write_file("c.idx", strip_map("1"));
  write_file("c.cmt", contaminant_table(0.0, {"0 0 0 0 0 0 0 0"}));
  return channel_strip("READ_CHAN_HOTSTART " + channel_hotstart() + "\nMAPPING_TABLE c.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\n" +
                       cards);
}

// The strip's stream through a lake over a weir (the lake over cells (2, 2) and (2, 1) starts at
// 10.15 m, above the first), with the given cards in the lake's link.
inline std::string lake_strip(const std::string& lake_cards = "") {
  std::string network = strip_lake_network;
  const std::string lake = "LINK 2\nLAKE\n";
  network.replace(network.find(lake), lake.size(), lake + lake_cards);
  write_file("c.chn", network);
  write_file("c.stm", strip_lake_stream);
  return soil_strip("CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n");
}

// A long-term run on the strip over two days of June weather.
inline std::string long_term_strip(const std::string& cards = "") {
  write_long_term_inputs(2);
  write_long_term_maps();
  return long_term_cards(redistribution_soil("0.2")) + cards;
}

}  // namespace pluvo_test
