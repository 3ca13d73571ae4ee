// Linked into every test program: the tests compare runs on teams of every size, so their teams
// are the thread counts they set, whatever cores the test program may run on.
#include "common/crew.hpp"

namespace {

const bool whole_teams = [] {
  pluvo::crew_honour_cores(false);
  return true;
}();

}  // namespace
