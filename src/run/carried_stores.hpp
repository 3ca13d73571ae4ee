#pragma once
// The stores a run carries from step to step besides its soil scheme's state and its overland
// depths: an open event's books, the weather, the snowpack and its melt water, the frozen-ground
// index and its memory, the soil temperature columns, the lumped models' stores, the lakes, the
// constituents and the streams. Each family names its own stores in its folder; the run asks them
// through one table of the families' entries, the hotstart companions write the stores in full
// digits and the continuation takes them up.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/carried_store.hpp"
#include "common/checked_file.hpp"
#include "record/carried_entry.hpp"

namespace pluvo {

struct model_state;

// The stores of one part, family by family.
std::vector<carried_store> companion_stores(model_state& m, carried_part part);

// A value a companion gives, checked where it is read: outside lo..hi (or not a number) it stops
// the run with a message naming the file, the field, the value and the range.
bool companion_value_holds(const std::string& path, const char* field, double value, double lo, double hi);

// A Julian date as a message gives it ("2020-06-02 14:11:00", to the nearest second); a value no
// calendar holds as the number it is.
struct date_said {
  char text[64];
  explicit date_said(double julian);
};

// A time a companion gives, checked as companion_value_holds checks a value, its message in dates.
bool companion_date_holds(const std::string& path, const char* field, double julian, double lo, double hi);

// Writes the stores that hold entries, as "STORE name entries width" and one line an entry.
void write_carried_stores(checked_file& f, const std::vector<carried_store>& stores);

// Writes a store's entries, one line an entry, its values in full digits.
void write_carried_entries(checked_file& f, const carried_store& s, size_t entries);

// Every value a companion gives a store (entry-major) within the range of its entry.
bool carried_values_hold(const std::string& path, const carried_store& s, const std::vector<double>& values);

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

// Takes up the late stores, once their families have started them, and opens their books again.
void take_up_late_hotstart_stores(model_state& m);
// Opens the families' books with what their stores hold now: those of the parts taken up with the
// soil water, or of the late parts.
void open_carried_books(model_state& m, bool late);

// Lets the families of a part say what they must of it once it was taken up from the companion at
// path, which gave the stores named.
void say_part_taken_up(const model_state& m, carried_part part, const std::string& path,
                       const std::vector<std::string>& given);

// The stores the hotstarts this run reads leave out, as the families name them, in the
// companions' order ("" when none).
std::string stores_not_carried(const model_state& m);

}  // namespace pluvo
