// Linked into every test program: each test begins as a run does, from the driver's start of a
// run, with no phase observer, so that a test run in one process after others (tools/test_whole.sh)
// meets no error, file plan or series an earlier test left behind.
#include <gtest/gtest.h>

#include "run/driver.hpp"

namespace {

class start_of_run : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    pluvo::start_run();
    pluvo::set_phase_observer(nullptr);
  }
};

const bool listening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new start_of_run);
  return true;
}();

}  // namespace
