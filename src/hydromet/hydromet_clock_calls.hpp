#pragma once
// The hydromet family's part of the clock's start: its readers' counters and states, set where
// the run scans its inputs and starts its clock.
#include <cstdint>

namespace pluvo {

struct model_state;

// A record stamped hour 24 becomes hour 0 of the next day, rolling month and year.
void roll_hour_24(int32_t& year, int32_t& month, int32_t& day, int32_t& hour);

// Before the run: a long-term run reads the first and last records of its weather file (a
// single event has one record of weather).
void open_hmet_records(model_state& m);

// The pre-run scan has read an event of the precipitation file: its start, for the message of a
// file cut short, and for a radar file the table of its grids.
void note_scanned_precip_event(model_state& m);

// The readers start at the clock's start: a long-term run's weather is read afresh on the first
// hour, and the first precipitation record is due at first_record_time (uniform rain falls from
// the start, one record per step).
void start_hydromet_readers(model_state& m, double first_record_time);

}  // namespace pluvo
