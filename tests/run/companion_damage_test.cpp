// Every value of every hotstart companion, damaged one at a time: a value no run can hold stops
// the run with a message naming the file, the field, the value and the range; a companion cut
// short or holding a store of another size is set aside with its note. None runs on with it,
// hangs or writes a value that is not a number. The projects cover every family that carries a
// store: snow with frozen ground, the lumped stores, an overland lake, a tracer, eroding streams
// through a channel lake, and pipe networks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "groundwater/strip_sewer.hpp"
#include "quality/erosion_fixture.hpp"
#include "run/scratch_dir.hpp"
#include "run/store_projects.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::write_file;

// One block of a companion: a header line, a TIMER, a FIELD or a STORE with its value lines.
struct block {
  std::string head;  // "JULIAN", "TIMER hmet", "FIELD redist_theta", "STORE snow_swe"
  std::string name;  // what the message names: the key, "TIMER hmet" or the field or store's own name
  size_t line = 0;   // the head's line
  size_t values = 0;  // the value lines after it
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::vector<block> blocks_of(const std::vector<std::string>& lines) {
  std::vector<block> blocks;
  int cells = 0;
  for (size_t k = 1; k < lines.size(); ++k) {
    std::istringstream words(lines[k]);
    std::string key, name;
    words >> key;
    if (key == "STORE" || key == "FIELD") {
      size_t entries = 0;
      words >> name;
      if (key == "STORE") words >> entries;
      else entries = size_t(cells);
      blocks.push_back({key + " " + name, name, k, entries});
      k += entries;
    } else if (key == "TIMER") {
      words >> name;
      blocks.push_back({key + " " + name, key + " " + name, k, 0});
    } else if (key == "CELLS") {
      words >> cells;
      blocks.push_back({key, key, k, 0});
    } else if (key != "END" && key != "SCHEME") {
      blocks.push_back({key, key, k, 0});
    }
  }
  return blocks;
}

// The block's first value replaced: the head's first number, or the first value line's first.
std::vector<std::string> with_value(std::vector<std::string> lines, const block& b, const std::string& value) {
  std::string& line = lines[b.values ? b.line + 1 : b.line];
  const size_t from = b.values ? 0 : line.find(' ', b.head.size()) + 1;
  line.replace(from, line.find(' ', from) == std::string::npos ? std::string::npos : line.find(' ', from) - from, value);
  return lines;
}

struct project {
  const char* name;
  std::string (*cards)();
  const char* split;  // in a dry spell
  const char* then;   // the continuation's END_TIME: ten minutes are enough to see it run on
};

std::string eroding_streams(const char* network, const char* stream, const std::string& more) {
  pluvo_test::write_long_term_inputs(3);
  write_file("storms.gag", pluvo_test::three_storms());
  write_file("land.idx", pluvo_test::strip_map("1"));
  write_file("e.cmt", pluvo_test::erosion_mapping_table());
  write_file("c.chn", network);
  write_file("c.stm", stream);
  return pluvo_test::long_term_cards(pluvo_test::redistribution_soil("0.25") +
                                     "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\nMAPPING_TABLE e.cmt\n"
                                     "SOIL_EROSION 1\nOUTLET_SED_FLUX e.sed\nSAND_SIZE 0.062\nWATER_TEMP 20\n") +
         more;
}

// Each block of the projects' companions damaged once, in the first project that writes it (the
// clock and the open event are read from the first companion that holds them).
// With soil_damaged false the soil companion's blocks, which every project writes alike, are
// left to the other tables.
void expect_every_value_checked(std::span<const project> projects, bool soil_damaged = true) {
  std::set<std::string> seen;
  for (const project& p : projects) {
    SCOPED_TRACE(p.name);
    pluvo_test::scratch_dir dir;
    const std::string cards = p.cards();
    const bool streams = cards.find("CHANNEL_INPUT") != std::string::npos;
    const pluvo_test::project_result first =
        pluvo_test::run_strip_cards(cards + "END_TIME " + p.split + "\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\n" +
                                    (streams ? "WRITE_CHAN_HOTSTART ch\n" : ""));
    ASSERT_FALSE(first.stopped) << first.out;
    const std::string second_cards = cards + "END_TIME " + p.then + "\nREAD_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\n" +
                                     (streams ? "READ_CHAN_HOTSTART ch\n" : "");
    std::vector<std::string> files = {"sm.hot.state", "ov.hot.clock"};
    if (streams) files.push_back("ch.clock");
    std::vector<std::string> sound;
    for (const std::string& file : files) sound.push_back(pluvo_test::read_file(file));
    for (size_t f = 0; f < files.size(); ++f) {
      const std::string& file = files[f];
      const std::vector<std::string> lines = lines_of(sound[f]);
      const std::vector<block> blocks = blocks_of(lines);
      ASSERT_GT(blocks.size(), 5u) << file;
      for (const block& b : blocks) {
        const bool fresh = seen.insert(b.head).second && (soil_damaged || f > 0);
        const bool middle = &b == &blocks[blocks.size() / 2] && (soil_damaged || f > 0);
        if (!fresh && !middle) continue;
        struct damage {
          std::string kind, text;
          bool may_hold;  // a value some stores can hold: the run may go on with it
        };
        std::vector<damage> damages;
        if (fresh)
          for (const char* v : {"nan", "inf", "-1", "1e300"})
            damages.push_back({v, joined(with_value(lines, b, v)), std::string(v) == "-1"});
        if (fresh && b.values > 1) {
          // A store of another size: one entry fewer, its count to match.
          std::vector<std::string> other = lines;
          other.erase(other.begin() + long(b.line + b.values));
          std::istringstream head(other[b.line]);
          std::string key, name;
          size_t entries = 0;
          head >> key >> name >> entries;
          if (key == "STORE") other[b.line] = key + " " + name + " " + std::to_string(entries - 1) +
                                                other[b.line].substr(other[b.line].rfind(' '));
          damages.push_back({"another size", joined(other), false});
        }
        // Cut short inside the file's middle block.
        if (middle) damages.push_back({"cut", joined({lines.begin(), lines.begin() + long(b.line) + 1}), false});
        for (const damage& d : damages) {
          SCOPED_TRACE(file + ": " + b.head + " " + d.kind);
          for (size_t g = 0; g < files.size(); ++g) write_file(files[g], g == f ? d.text : sound[g]);
          const pluvo_test::project_result r = pluvo_test::run_strip_cards(second_cards);
          const std::string stop = "Error: the hotstart state " + file + " gives " + b.name + " the value ";
          if (r.stopped) {
            EXPECT_NE(r.out.find(stop), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("; it must be a number from "), std::string::npos) << r.out;
          } else if (!d.may_hold) {
            EXPECT_NE(r.out.find("Note: The "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(file), std::string::npos) << r.out;
          }
          std::string summary = pluvo_test::read_file("w.sum");
          const size_t message = summary.find(stop);
          if (message != std::string::npos) summary.erase(message, summary.find('\n', message) - message);
          for (const char* not_a_number : {" nan", "-nan", " inf ", " inf\n", "-inf"})
            EXPECT_EQ(summary.find(not_a_number), std::string::npos) << not_a_number;
        }
      }
    }
  }
}

TEST(CompanionDamage, EveryValueOfTheSnowAndLumpedCompanionsStopsTheRunOrIsSetAside) {
  const project projects[] = {
      {"snow with frozen ground", pluvo_test::store_projects::energy_balance_winter, "2021 1 11 12 0",
       "2021 1 11 12 10"},
      {"the lumped stores", pluvo_test::store_projects::lumped, "2020 6 2 6 0", "2020 6 2 6 10"},
  };
  expect_every_value_checked(projects);
}

TEST(CompanionDamage, EveryValueOfTheLakeAndTracerCompanionsStopsTheRunOrIsSetAside) {
  const project projects[] = {
      {"an overland lake", pluvo_test::store_projects::overland_lake, "2020 6 2 6 0", "2020 6 2 6 10"},
      {"a tracer", pluvo_test::store_projects::tracer, "2020 6 2 6 0", "2020 6 2 6 10"},
  };
  expect_every_value_checked(projects);
}

TEST(CompanionDamage, EveryValueOfTheStreamsAndPipesCompanionsStopsTheRunOrIsSetAside) {
  const project projects[] = {
      {"eroding streams through a channel lake",
       [] { return eroding_streams(pluvo_test::strip_lake_network, pluvo_test::strip_lake_stream, ""); },
       "2020 6 2 6 0", "2020 6 2 6 10"},
      {"eroding streams and pipe networks",
       [] {
         return eroding_streams(pluvo_test::routed_strip_network().c_str(), pluvo_test::strip_stream,
                                pluvo_test::strip_sewer_and_drain());
       },
       "2020 6 2 6 0", "2020 6 2 6 10"},
  };
  expect_every_value_checked(projects, false);
}

}  // namespace
