#pragma once
// The stores a run carries from step to step besides its soil scheme's state and its overland
// depths: the snowpack and its melt water, the frozen-ground index and its memory, the soil
// temperature columns, the lumped models' stores and the overland lakes. Each family names its own
// stores; the hotstart companions write them in full digits and the continuation takes them up.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pluvo {

struct model_state;

// One store: entries of a fixed number of values (a cell's, a lake's, or the run's one).
struct carried_store {
  std::string name;
  bool per_cell = false;  // entries are the cells 1..n
  int width = 1;
  double lo = 0.0, hi = 0.0;  // the values it can hold
  std::function<size_t()> entries;         // entries held now; 0: not started in this run
  std::function<bool(size_t)> make;        // sizes it for that many entries; false: it cannot be
  std::function<double(size_t, int)> get;  // entry from 0
  std::function<void(size_t, int, double)> set;
};

// The stores carried in the soil-moisture hotstart's companion, and in the overland one's.
std::vector<carried_store> soil_companion_stores(model_state& m);
std::vector<carried_store> overland_companion_stores(model_state& m);

// A value a companion gives, checked where it is read: outside lo..hi (or not a number) it stops
// the run with a message naming the file, the field, the value and the range.
bool companion_value_holds(const std::string& path, const char* field, double value, double lo, double hi);

// Writes the stores that hold entries, as "STORE name entries width" and one line an entry.
void write_carried_stores(std::FILE* f, const std::vector<carried_store>& stores);

// A store as a companion holds it: its entries, its width, and its values entry-major.
struct stored_values {
  size_t entries = 0;
  int width = 0;
  std::vector<double> values;
};
using stored_set = std::map<std::string, stored_values>;

// Takes the stores up from what a companion held. A store whose layout differs from this run's
// (another project) sets the whole set aside and returns its name in why; a value out of its
// range stops the run with a message naming the file, the store, the value and the range. The
// stores the run holds and the companion does not are named in missing.
bool take_up_carried_stores(const std::string& path, const stored_set& held, std::vector<carried_store> stores,
                            std::string& why, std::string& missing);

// Takes up the carried stores of both companions, after each family has started its own water,
// and opens the run's books with what they hold.
void take_up_hotstart_stores(model_state& m);

}  // namespace pluvo
