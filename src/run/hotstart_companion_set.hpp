#pragma once
// The companions of one hotstart checkpoint belong together: written at one moment, for one
// project. What each names of its project, and the check that the companions a run reads are one
// such set.
#include <cstdint>
#include <string>
#include <vector>

#include "run/hotstart_state.hpp"

namespace pluvo {

struct model_state;

// The project a checkpoint belongs to: its grid, its channel network and its schemes. Every
// companion of one checkpoint holds the same, so that companions of two projects are not joined.
struct project_mark {
  bool given = false;  // companions written before it was carried hold none
  int cells = 0, links = 0, nodes = 0, overland_number = 0;  // the overland scheme's number
  std::string scheme;
  // Where the cells lie: a checksum of their rows and columns in cell order (GRID). Companions
  // written before it was carried hold only the count.
  bool grid_given = false;
  std::uint32_t grid = 0;
  bool operator==(const project_mark&) const = default;
};

// This run's project: its cells and where they lie, its network as read and its overland and
// infiltration schemes.
project_mark this_project(const model_state& m);

// A companion written for this grid: as many cells (its project's and its CELLS line's, cells, or
// -1 when it has none) and, where it names them, in the same rows and columns.
bool written_for_this_grid(const model_state& m, const project_mark& p, int cells);

// A companion the run reads, as its moment and project are compared.
struct checkpoint_companion {
  std::string path;
  bool has_clock = false;
  const resumed_clock* clock = nullptr;
  const project_mark* project = nullptr;
  int cells = -1;  // its CELLS line, when it has one
};

// A run that goes on from the clock keeps the step that wrote it: its timers, its event's pacing and
// its soil's hour are counted in that step. Another TIMESTEP stops the run, naming the companion and
// both steps; false then.
bool goes_on_at_its_step(const model_state& m, const resumed_clock& clock);

// Every clock within the run's reach, all of one moment and one project and of this run's grid and
// channel network; otherwise the run is stopped, naming the files and their moments, and false
// returned.
bool companions_form_one_set(const model_state& m, const std::vector<checkpoint_companion>& set);

}  // namespace pluvo
