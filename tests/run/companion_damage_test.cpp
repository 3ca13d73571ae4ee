// Every value of every hotstart companion, damaged one at a time, split in a dry spell, in a storm
// and (with the streams) in its recession: a value no run can hold, or a companion cut short,
// stops the run with a message naming the file, the field, the value and the range; a store of
// another size (another project's) is set aside with its note. None runs on with it, hangs or
// writes a value that is not a number. The projects cover every family that carries a store:
// snow with frozen ground, the lumped stores, an overland lake, a tracer, eroding streams through
// a channel lake, and pipe networks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "channel/strip_channel.hpp"
#include "groundwater/strip_sewer.hpp"
#include "quality/erosion_fixture.hpp"
#include "run/scratch_dir.hpp"
#include "run/split_run.hpp"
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

// A split point: the first half's END_TIME, the continuation's (a minute, six steps, is enough to
// see it run on) and the stage of the event cycle the companions hold there.
struct split_point {
  const char* at;
  const char* then;
  int stage;  // 1 in a storm, 2 in its recession, 3 in a dry spell
};

struct project {
  const char* name;
  std::string (*cards)();
  std::span<const split_point> splits;  // in a dry spell, in a storm (and its recession), in time order
};

// The June projects: a dry spell before storm 2 and storm 2. On the land alone an event ends with
// its rain; with the streams its recession lasts some ten minutes after it.
constexpr split_point june_splits[] = {{"2020 6 2 6 0", "2020 6 2 6 1", 3}, {"2020 6 2 14 10", "2020 6 2 14 11", 1}};
constexpr split_point june_stream_splits[] = {june_splits[0], june_splits[1], {"2020 6 2 14 25", "2020 6 2 14 26", 2}};
// The winter project: the dry day after the snowfall and the rain on the pack.
constexpr split_point winter_splits[] = {{"2021 1 11 12 0", "2021 1 11 12 1", 3},
                                         {"2021 1 12 14 10", "2021 1 12 14 11", 1}};

// What a run says of a damaged companion, whole: the stop naming the file, the field and the value
// with the range it leaves (nan lies outside every range), the stop of a companion cut short or
// unreadable, or the note of a companion set aside as another project's.
void expect_said(const std::string& out, const std::string& file, const block& b, const std::string& kind,
                 bool stopped) {
  const std::string error = "Error: the hotstart state " + file + " ";
  const size_t at = out.find(error);
  if (!stopped) {
    const std::string differs = "(its " + b.name + " differs from this project's)";
    const std::string notes[] = {
        "Note: The hotstart state " + file + " is not used " + differs + "; the run starts from the map alone.\n",
        "Note: The stores of the hotstart state " + file + " that start after the soil water are not used " + differs +
            "; the run starts them from its inputs.\n",
        "Note: The event in the hotstart state " + file + " is not continued " + differs +
            "; the run starts with the next storm.\n"};
    EXPECT_TRUE(std::any_of(std::begin(notes), std::end(notes),
                            [&](const std::string& n) { return out.find(n) != std::string::npos; }))
        << out;
    return;
  }
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at, out.find('\n', at) + 1 - at);
  if (kind == "cut") {
    const std::string inside = error + "ends inside " + b.name + ", at value 1 of ";
    EXPECT_TRUE(line.starts_with(b.values ? inside : error + "ends after " + b.name + "; it must close with END.\n"))
        << line;
    if (b.values) {
      EXPECT_TRUE(line.ends_with("; it must hold every value and close with END.\n")) << line;
    }
    return;
  }
  if (kind == "another size") {
    // A column one value short reads the next line's first word as its last value.
    EXPECT_NE(line.find("), which is not a number.\n"), std::string::npos) << line;
    EXPECT_TRUE(line.starts_with(error + "gives " + b.name + " the value \"")) << line;
    return;
  }
  char value[32];
  std::snprintf(value, sizeof value, "%g", std::strtod(kind.c_str(), nullptr));
  // A time (the next rain record, an event's start or peak) is said as a date, and so is its range.
  if (line.starts_with(error + "gives " + b.name + " the time ")) {
    // A clock's own times reach no later than the checkpoint's step; the others to 2300.
    EXPECT_NE(line.find("; it must be a time from 1800-01-01 00:00:00 to "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(":00.\n")) << line;
    return;
  }
  const std::string stop = error + "gives " + b.name + " the value " + value + "; it must be a number from ";
  ASSERT_TRUE(line.starts_with(stop)) << line;
  double lo = NAN, hi = NAN;
  ASSERT_EQ(std::sscanf(line.c_str() + stop.size(), "%lf to %lf", &lo, &hi), 2) << line;
  char range[96];
  std::snprintf(range, sizeof range, "%g to %g.\n", lo, hi);
  EXPECT_EQ(line.substr(stop.size()), range);
  const double v = std::strtod(kind.c_str(), nullptr);
  EXPECT_FALSE(v >= lo && v <= hi) << line;
}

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

// Each block of the projects' companions damaged once in a dry spell and once in a storm, in the
// first project that writes it (the clock and the open event are read from the first companion
// that holds them); in the storm's recession the clock and the open event's books. The first
// halves run once a project, each from the split before.
// With soil_damaged false the soil companion's blocks, which every project writes alike, are
// left to the other tables.
// only_file, when given, damages the blocks of that companion alone (the soil's 0, the overland's
// 1, the channels' 2): the same blocks as when all are damaged, so the tables can run side by side.
void expect_every_value_checked(std::span<const project> projects, bool soil_damaged = true, int only_file = -1) {
  std::set<std::string> seen;
  for (const project& p : projects) {
    SCOPED_TRACE(p.name);
    pluvo_test::scratch_dir dir;
    // A low cut-off: each storm's recession lasts some minutes after its rain.
    const std::string cards = p.cards() + "EVENT_MIN_Q 0.00002\n";
    const bool streams = cards.find("CHANNEL_INPUT") != std::string::npos;
    const auto hotstarts = [&](const char* verb, const std::string& k) {
      return std::string(verb) + "_SM_HOTSTART sm" + k + ".hot\n" + verb + "_OV_HOTSTART ov" + k + ".hot\n" +
             (streams ? std::string(verb) + "_CHAN_HOTSTART ch" + k + "\n" : "");
    };
    // The first halves, each from the one before, and the stage each split holds.
    std::vector<std::vector<std::string>> names, written;
    for (size_t k = 0; k < p.splits.size(); ++k) {
      const std::string n = std::to_string(k);
      const pluvo_test::project_result first = pluvo_test::run_strip_cards(
          cards + "END_TIME " + p.splits[k].at + "\n" + hotstarts("WRITE", n) +
          (k ? hotstarts("READ", std::to_string(k - 1)) : ""));
      ASSERT_FALSE(first.stopped) << first.out;
      names.push_back({"sm" + n + ".hot.state", "ov" + n + ".hot.clock"});
      if (streams) names.back().push_back("ch" + n + ".clock");
      written.emplace_back();
      for (const std::string& file : names.back()) written.back().push_back(pluvo_test::read_file(file));
      const std::string stage = "\nSTORE event_stage 1 1\n";
      const size_t at = written.back()[0].find(stage);
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(written.back()[0].substr(at + stage.size(), 2), std::to_string(p.splits[k].stage) + "\n")
          << p.splits[k].at;
    }
    for (size_t k = 0; k < p.splits.size(); ++k) {
      const split_point& split = p.splits[k];
      SCOPED_TRACE(split.at);
      const std::string n = std::to_string(k);
      // The continuation starts at the split (START_DATE at the time the companions hold starts the
      // run as none does), so that a companion set aside starts the run from its maps there too and
      // runs the same minute, not the hours from the first storm.
      const std::string at = split.at;
      const size_t time_at = at.rfind(' ', at.rfind(' ') - 1);
      const std::string second_cards = cards + "START_DATE " + at.substr(0, time_at) + "\nSTART_TIME " +
                                       at.substr(time_at + 1) + "\nEND_TIME " + split.then + "\n" +
                                       hotstarts("READ", n);
      const std::vector<std::string>& files = names[k];
      const std::vector<std::string>& sound = written[k];
      // In a recession only the clock and the open event's books are taken up otherwise than in
      // the storm: the blocks the soil companion holds before its scheme.
      std::set<std::string> clock_and_event;
      const std::vector<std::string> soil_lines = lines_of(sound[0]);
      for (const block& b : blocks_of(soil_lines))
        if (std::none_of(soil_lines.begin(), soil_lines.begin() + long(b.line),
                         [](const std::string& l) { return l.starts_with("SCHEME "); }))
          clock_and_event.insert(b.head);
      for (size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        const std::vector<std::string> lines = lines_of(sound[f]);
        const std::vector<block> blocks = blocks_of(lines);
        ASSERT_GT(blocks.size(), 5u) << file;
        for (const block& b : blocks) {
          const bool fresh = (split.stage != 2 || clock_and_event.count(b.head)) &&
                             seen.insert(n + " " + b.head).second && (soil_damaged || f > 0);
          const bool middle = &b == &blocks[blocks.size() / 2] && (soil_damaged || f > 0);
          if (!fresh && !middle) continue;
          if (only_file >= 0 && int(f) != only_file) continue;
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
            // Only the damaged companion is rewritten: a row leaves the others sound (the grid,
            // written by the first halves, is not rewritten either).
            write_file(file, d.text);
            const pluvo_test::project_result r = pluvo_test::run_project_cards(second_cards, 1);
            write_file(file, sound[f]);
            if (r.stopped || !d.may_hold) expect_said(r.out, file, b, d.kind, r.stopped);
            std::string summary = pluvo_test::read_file("w.sum");
            const size_t message = summary.find("Error: the hotstart state ");
            if (message != std::string::npos) summary.erase(message, summary.find('\n', message) - message);
            for (const char* not_a_number : {" nan", "-nan", " inf ", " inf\n", "-inf"})
              EXPECT_EQ(summary.find(not_a_number), std::string::npos) << not_a_number;
          }
        }
      }
    }
  }
}

// One companion of one project a test: each is a ctest entry of its own, so that the tables run side
// by side.
struct damaged_companion {
  const char* name;  // the test's name
  project p;
  bool soil_damaged;
  int file;  // the soil's 0, the overland's 1, the channels' 2
};

std::string eroding_streams_through_a_lake() {
  return eroding_streams(pluvo_test::strip_lake_network, pluvo_test::strip_lake_stream, "");
}

std::string eroding_streams_and_pipes() {
  return eroding_streams(pluvo_test::routed_strip_network().c_str(), pluvo_test::strip_stream,
                         pluvo_test::strip_sewer_and_drain());
}

const project snow{"snow with frozen ground", pluvo_test::store_projects::energy_balance_winter, winter_splits};
const project lumped{"the lumped stores", pluvo_test::store_projects::lumped, june_splits};
const project lake{"an overland lake", pluvo_test::store_projects::overland_lake, june_splits};
const project tracer{"a tracer", pluvo_test::store_projects::tracer, june_splits};
const project channel_lake{"eroding streams through a channel lake", eroding_streams_through_a_lake,
                           june_stream_splits};
const project pipes{"eroding streams and pipe networks", eroding_streams_and_pipes, june_stream_splits};

// The soil companion of the stream projects is left to the other tables: every project writes it alike.
const damaged_companion damaged_companions[] = {
    {"SnowSoil", snow, true, 0},          {"SnowOverland", snow, true, 1},
    {"LumpedSoil", lumped, true, 0},      {"LumpedOverland", lumped, true, 1},
    {"LakeSoil", lake, true, 0},          {"LakeOverland", lake, true, 1},
    {"TracerSoil", tracer, true, 0},      {"TracerOverland", tracer, true, 1},
    {"ChannelLakeOverland", channel_lake, false, 1}, {"ChannelLakeChannels", channel_lake, false, 2},
    {"PipesOverland", pipes, false, 1},   {"PipesChannels", pipes, false, 2},
};

class CompanionDamage : public testing::TestWithParam<damaged_companion> {};

TEST_P(CompanionDamage, EveryValueStopsTheRunOrIsSetAside) {
  const damaged_companion& c = GetParam();
  expect_every_value_checked(std::span<const project>(&c.p, 1), c.soil_damaged, c.file);
}

INSTANTIATE_TEST_SUITE_P(Companions, CompanionDamage, testing::ValuesIn(damaged_companions),
                         [](const testing::TestParamInfo<damaged_companion>& i) { return std::string(i.param.name); });

// The strip's uniform storm through its streams, with redistribution: a checkpoint written five
// minutes into the storm, read back by a run that starts there (so that a set that is used
// continues the storm).
struct set_row {
  const char* name;
  bool longer_network;  // the other project's outlet link has four nodes, not three
  const char* other_mask;  // the other project's mask rows, when not the strip's
  std::vector<std::string> from_other;  // the files of the checkpoint the other project wrote
  std::vector<std::string> says;        // the lines the run says, whole
  const char* mask = nullptr;  // the continuation's mask rows, when not the strip's
};

// A set of another project stops the run before its first step; this project's own checkpoint
// written before the companions gave their grid's checksum goes on as one that gives it.
TEST(CompanionSets, ASetOfAnotherProjectStopsTheRun) {
  using pluvo_test::split_runs::run;
  using pluvo_test::split_runs::run_record;
  pluvo_test::scratch_dir dir;
  const std::string cards = pluvo_test::strip_cards() + pluvo_test::redistribution_soil("0.25") +
                            "CHAN_EXPLIC\nCHANNEL_INPUT c.chn\nSTREAM_CELL c.stm\n";
  write_file("c.stm", pluvo_test::strip_stream);
  std::string second = cards + "READ_SM_HOTSTART sm.hot\nREAD_OV_HOTSTART ov.hot\nREAD_CHAN_HOTSTART ch\n";
  second.replace(second.find("START_TIME 10 0"), 15, "START_TIME 10 5");
  const std::string network = pluvo_test::routed_strip_network();
  // The other network's outlet link is a node longer.
  std::string longer = network + "NODE 4\nELEV 9.5\n";
  longer.replace(longer.rfind("NODES 3"), 7, "NODES 4");
  longer.replace(longer.find("MAXNODES 3"), 10, "MAXNODES 4");
  const std::vector<std::string> files = {"sm.hot", "sm.hot.state", "ov.hot", "ov.hot.clock", "ch", "ch.dht", "ch.qht",
                                          "ch.clock"};
  // Each project's checkpoint, written once. Five cells: the strip without the cell (2, 3), or
  // without (2, 2).
  const char* const smaller = "1 1 1\n1 1 0\n";
  const char* const elsewhere = "1 1 1\n1 0 1\n";
  const auto checkpoint = [&](const std::string& net, const char* mask) {
    write_file("c.chn", net);
    const pluvo_test::project_result r = pluvo_test::run_strip_cards(
        cards + "END_TIME 2020 6 1 10 5\nWRITE_SM_HOTSTART sm.hot\nWRITE_OV_HOTSTART ov.hot\nWRITE_CHAN_HOTSTART ch\n",
        [mask] {
          if (mask) write_file("w.msk", std::string(pluvo_test::strip_header()) + mask);
        });
    EXPECT_FALSE(r.stopped) << r.out;
    std::map<std::string, std::string> written;
    for (const std::string& f : files) written[f] = pluvo_test::read_file(f);
    return written;
  };
  std::map<const char*, std::map<std::string, std::string>> other_grids;
  const auto own = checkpoint(network, nullptr), other_network = checkpoint(longer, nullptr);
  for (const char* mask : {smaller, elsewhere}) other_grids[mask] = checkpoint(network, mask);
  write_file("c.chn", network);
  const std::string moment = "(2020-06-01 10:05:10, step 31; ";
  const std::string this_one = "6 cells, 2 links of 4 computational nodes, OVERTYPE 1, GREEN_AMPT_REDISTRIBUTION)";
  // The channel hotstart of another network is refused as it is read, before the states are
  // compared; the states of another network are refused beside this network's hotstart.
  const std::vector<std::string> states = {"sm.hot", "sm.hot.state", "ov.hot", "ov.hot.clock", "ch", "ch.clock"};
  const set_row rows[] = {
      {"another network", true, nullptr, states,
       {"Error: The hotstart state sm.hot.state was written for another channel network (2 links of 5 computational "
        "nodes; this project's has 2 links of 4 computational nodes); a run goes on only from a checkpoint of its own "
        "network.\n"},},
      {"another network's channel hotstart", true, nullptr, files,
       {"Error: line 5 of the channel hotstart file ch.dht follows the line of the network's last channel node (node "
        "2 of link 2); the file holds more lines than the network's 4 channel nodes: was it written for another "
        "network?\n"},},
      {"a channel checkpoint of another network beside this project's", true, nullptr, {"ch", "ch.clock"},
       {"Error: The hotstart states sm.hot.state " + moment + this_one + " and ch.clock " + moment +
        "6 cells, 2 links of 5 computational nodes, OVERTYPE 1, GREEN_AMPT_REDISTRIBUTION) were written for two "
        "projects; a run goes on from the companions of one checkpoint only.\n"},},
      {"a soil checkpoint of another grid beside this project's", false, smaller, {"sm.hot", "sm.hot.state"},
       {"Error: The hotstart states sm.hot.state " + moment +
        "5 cells, 2 links of 4 computational nodes, OVERTYPE 1, GREEN_AMPT_REDISTRIBUTION) and ov.hot.clock " + moment +
        this_one + " were written for two projects; a run goes on from the companions of one checkpoint only.\n"},},
      {"another grid", false, smaller, files,
       {"Error: The hotstart state sm.hot.state was written for another grid (5 cells; this project's has 6 cells); a "
        "run goes on only from a checkpoint of its own grid.\n"},},
      // As many cells, one of them elsewhere.
      {"another grid of as many cells", false, elsewhere, files,
       {"Error: The hotstart state sm.hot.state was written for another grid (its 5 cells lie in other rows and "
        "columns than this project's); a run goes on only from a checkpoint of its own grid.\n"},
       smaller},
  };
  for (const set_row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto& other = row.longer_network ? other_network : other_grids[row.other_mask];
    for (const std::string& f : files)
      write_file(f, std::find(row.from_other.begin(), row.from_other.end(), f) != row.from_other.end() ? other.at(f)
                                                                                                       : own.at(f));
    std::string continuation = second;
    if (row.mask) {
      write_file("c.msk", std::string(pluvo_test::strip_header()) + row.mask);
      continuation.replace(continuation.find("WATERSHED_MASK w.msk"), 20, "WATERSHED_MASK c.msk");
    }
    const run_record r = run(continuation);
    EXPECT_TRUE(r.result.stopped) << r.result.out;
    for (const std::string& line : row.says)
      EXPECT_NE(r.result.out.find(line), std::string::npos) << line << r.result.out;
    EXPECT_TRUE(r.outlet.empty());  // before its first step
  }

  // The GRID line left out, as companions written before it was carried have it.
  for (const auto& [f, text] : own) write_file(f, text);
  const run_record with_grid = run(second);
  ASSERT_FALSE(with_grid.result.stopped) << with_grid.result.out;
  for (const char* companion : {"sm.hot.state", "ov.hot.clock", "ch.clock"}) {
    std::string text = own.at(companion);
    const size_t at = text.find("\nGRID ");
    ASSERT_NE(at, std::string::npos) << companion;
    write_file(companion, text.erase(at, text.find('\n', at + 1) - at));
  }
  const run_record without = run(second);
  ASSERT_FALSE(without.result.stopped) << without.result.out;
  const auto said = [](const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(out))
      if (line.starts_with("Note:") || line.starts_with("Error:")) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(said(without.result.out), said(with_grid.result.out)) << without.result.out;
  ASSERT_FALSE(with_grid.outlet.empty());
  EXPECT_EQ(without.outlet, with_grid.outlet);
  EXPECT_EQ(without.optimize, with_grid.optimize);
}


}  // namespace
