// The generator's network in every demo that routes it, as the model sets it up: no node's bed
// lies above the ground of its cell, so the model's bed report lists none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/scratch_dir.hpp"

namespace {

TEST(DemoNetworks, NoNodeBedAboveItsCell) {
  const struct {
    const char* folder;
    const char* project;
  } demos[] = {{"demo", "demo.prj"}, {"demo-contaminant", "demo_contaminant.prj"}, {"demo-sediment", "demo_sediment.prj"}};
  for (const auto& d : demos) {
    SCOPED_TRACE(d.folder);
    pluvo_test::scratch_dir dir;
    pluvo_test::copy_example(d.folder);
    std::filesystem::create_directories("out");
    // The set-up writes the report; a few steps are enough.
    std::string project = pluvo_test::read_file(d.project);
    const size_t at = project.find("TOT_TIME 360");
    ASSERT_NE(at, std::string::npos);
    pluvo_test::write_file(d.project, project.replace(at, 12, "TOT_TIME 2"));
    int status = 0;
    const std::string out = pluvo_test::run_command(std::string(PLUVO_BINARY " ") + d.project + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(pluvo_test::read_file("bad_thalweg.out"),
              "Problem    link    node    thalweg     cell    elev\n"
              "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, 3=difference>3.5\n");
  }
}

}  // namespace
