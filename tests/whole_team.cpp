// Linked into every test program: the tests compare runs on teams of every size, so their teams
// are never cut to what the machine's other programs leave free.
#include "common/crew.hpp"

namespace {

const bool whole_teams = [] {
  pluvo::crew_follow_machine_load(false);
  return true;
}();

}  // namespace
