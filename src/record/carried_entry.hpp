#pragma once
// A family's entry in the hotstart checkpoint: the part of the companions its stores ride in, the
// call that names them and the call that opens its books with what a take-up gave. Each family
// defines its entries beside its stores (src/<family>/carried_*.cpp); the checkpoint holds them in
// the order the companions write them and asks them, never which family it is.
#include <string>
#include <vector>

#include "common/carried_store.hpp"

namespace pluvo {

struct model_state;

// The parts of the companions: the open event's books, which every companion holds beside its
// clock, the soil-moisture hotstart's, the overland one's and the channel one's. The late parts
// hold the stores their families start after the soil water (the constituents, the aquifer): the
// same companions carry them, taken up once those families have started.
enum class carried_part { event, soil, soil_late, overland, overland_late, channel };

// Taken up once the families that start after the soil water have started.
constexpr bool late_part(carried_part p) {
  return p == carried_part::soil_late || p == carried_part::overland_late || p == carried_part::channel;
}

struct carried_entry {
  carried_part part;
  // Names the family's stores of the part; none for an entry that only opens books.
  void (*add)(model_state&, std::vector<carried_store>&) = nullptr;
  // Opens the family's books with what its stores hold once its part is taken up; none: its
  // books open as a new run's do.
  void (*open_books)(model_state&) = nullptr;
  // What the family says once its part was taken up from the companion at path, which gave the
  // stores named (a card whose start the carried state stands in for); none: nothing.
  void (*taken_up)(const model_state&, const std::string& path, const std::vector<std::string>& given) = nullptr;
  // Its stores as the run's note names them where the hotstarts the run reads leave them out (the
  // family is on and a companion its part rides in is not read); null where they ride or it is off.
  const char* (*not_carried)(const model_state&) = nullptr;
};

}  // namespace pluvo
