#pragma once
// What a hotstart keeps besides its map: the clock of the run that wrote it and the soil water
// state of its infiltration scheme, in companion files named from the hotstart's own name, so
// that the map stays the plain grid other tools read and write.
#include <cstdint>
#include <string>
#include <vector>

#include "input/hotstart_names.hpp"
#include "run/carried_stores.hpp"

namespace pluvo {

struct model_state;

// The clock of the run a hotstart came from: the time of the state it holds, the steps taken to
// reach it, and the last and next times of every process timer.
struct resumed_clock {
  std::string source;  // the companion file it was read from
  double julian = 0.0;
  double steps = 0.0;  // read as a number, so that a count past the int range is seen, not wrapped
  double time_step = 0.0;  // s
  double outlet_discharge = 0.0;  // m3/s
  bool has_origin = false;  // written before the origin was carried: the continuation reckons it
  double origin = 0.0;      // the clock's origin: step n lies n steps after it
  struct timer_value {
    std::string name;
    double interval_s = 0.0, last = 0.0, next = 0.0;
  };
  std::vector<timer_value> timers;
  stored_set stores;  // what the same companion carries besides the clock
};

// Writes the companions of the hotstarts the project asks for, at the normal end of a run.
void write_hotstart_companions(model_state& m);

// The soil state of the scheme that is on, from the companion of READ_SM_HOTSTART when it holds
// one for this scheme and grid; sets soil_state_restored. A set-up step after the map is read.
void restore_soil_hotstart_state(model_state& m);

// The overland schemes' state from the companion of READ_OV_HOTSTART, when it holds one for this
// scheme and grid and its map is unchanged; a set-up step of a run that takes up its clock.
void take_up_overland_hotstart(model_state& m);

// Every clock of the companions read gives an outlet discharge this project's inputs can give;
// else the run stops naming the companion and the value. Asked once every input is read.
bool stored_outlets_hold(model_state& m);

// The clock of the first hotstart read whose companion holds one; false when none does.
bool read_resumed_clock(model_state& m, resumed_clock& clock);

// Gives the run's process timers and step count those of the clock; cur_julian already stands
// one step after the time of the state.
void take_up_resumed_clock(model_state& m, const resumed_clock& clock);

}  // namespace pluvo
