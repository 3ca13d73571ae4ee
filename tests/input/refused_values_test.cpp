// Values a project may not give, each refused by the program with one message naming the file or
// card, the value and its limit, and exit status 1: output points on a channel link's last node
// (only the nodes before it are computed), a bed porosity of 1 or more, a negative concentration
// in the rain.
#include <gtest/gtest.h>

#include <string>

#include "run/scratch_dir.hpp"

namespace {

using pluvo_test::read_file;
using pluvo_test::write_file;

// Replaces the first from in the file by to.
void edit(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = read_file(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << file << ": " << from;
  write_file(file, text.replace(at, from.size(), to));
}

TEST(RefusedValues, EachStopsTheProgramWithItsMessage) {
  const struct {
    const char* label;
    const char* example;  // the shipped project the case edits
    const char* project;
    std::string file, from, to;  // one edit
    const char* list;             // the point list p.loc, when the case has one
    const char* message;
  } cases[] = {
      {"hydrograph point on the outlet link's last node", "demo-sediment", "demo_sediment.prj",
       "demo_sediment.prj", "SED_POROSITY", "IN_HYD_LOCATION p.loc\nOUT_HYD_LOCATION p.out\nSED_POROSITY",
       "2\n42 2\n42 3\n",
       "Error: node 3 of link 42 (location 2) in file p.loc is outside the link's 2 computational nodes.\n"},
      {"sediment point on a link's last node", "demo-sediment", "demo_sediment.prj", "demo_sediment.prj",
       "SED_POROSITY", "IN_SED_LOC p.loc\nOUT_SED_LOC p.out\nSED_POROSITY", "1\n6 5\n",
       "Error: node 5 of link 6 (location 1) in file p.loc is outside the link's 4 computational nodes.\n"},
      {"bed porosity above 1", "demo-sediment", "demo_sediment.prj", "demo_sediment.prj", "SED_POROSITY 0.4",
       "SED_POROSITY 1.5", nullptr,
       "Error: Project card SED_POROSITY gives 1.5; the bed porosity must be a number from 0 up to, but not "
       "including, 1.\n"},
      {"negative rain concentration of a contaminant", "demo-sediment", "demo_sediment.prj", "demo.cmt",
       "PRECIP_CONC 0.5", "PRECIP_CONC -0.5", nullptr,
       "Error: PRECIP_CONC -0.5 (constituent 1) in the mapping-table file demo.cmt is out of range; a concentration "
       "must be a finite number of 0 or more\n"},
      {"negative rain concentration of a nutrient", "demo-nutrients", "demo_nutrients.prj", "demo.cmt",
       "PRECIP_CONC 0.002 0.40", "PRECIP_CONC 0.002 -0.5", nullptr,
       "Error: PRECIP_CONC -0.5 (value 2) in the mapping-table file demo.cmt is out of range; a concentration must "
       "be a finite number of 0 or more\n"},
  };
  for (const auto& c : cases) {
    pluvo_test::scratch_dir dir;
    pluvo_test::copy_example(c.example);
    edit(c.file, c.from, c.to);
    if (c.list) write_file("p.loc", c.list);
    int status = 0;
    const std::string out =
        pluvo_test::run_command(std::string(PLUVO_BINARY) + " " + c.project + " 2>&1", status);
    EXPECT_EQ(status, 1) << c.label << "\n" << out;
    const size_t at = out.find(c.message);
    EXPECT_TRUE(at != std::string::npos && (at == 0 || out[at - 1] == '\n')) << c.label << "\n" << out;
  }
}

}  // namespace
