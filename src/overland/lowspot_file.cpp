// The low-spot file: a LOWSPOT card, then one SPOT card per gap in a dike.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "input/property_readers.hpp"
#include "overland/card_word.hpp"
#include "overland/overland_phases.hpp"
#include "record/model_state.hpp"

namespace pluvo {

// Cuts the first word off the line in place: leading separators are skipped, the word is returned
// in lower case, and the rest moves to the front with its terminating zero. With a blank as
// separator, "SPOT 3 4" gives "spot" and leaves " 3 4"; a line of separators alone gives an empty
// word and an empty line.
std::string take_card_word(char* line, const char* separators) {
  size_t start = std::strspn(line, separators);
  size_t length = std::strcspn(line + start, separators);
  std::string word(line + start, length);
  for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  std::memmove(line, line + start + length, std::strlen(line + start + length) + 1);
  return word;
}

// Returns 0 for a SPOT card and 1 for any other line. The test uses up the card word, so the line
// then holds only what followed it.
int is_spot_card(char* line) { return take_card_word(line) == "spot" ? 0 : 1; }

void read_lowspot_file(checked_file& file, const std::string& name, int& count, std::vector<lowspot_record>& records) {
  std::vector<char> buffer(line_buffer_size);
  char* line = buffer.data();
  const std::string card = read_line(line, file) ? take_card_word(line) : std::string();
  // A shortened card word counts; an empty line does not.
  if (card.empty() || card.size() > 7 || std::string("lowspot").compare(0, card.size(), card) != 0) {
    stop_run("The lowspot input file: %s does not start with the LOWSPOT card.\n"
             "The file format is invalid.  Program terminated.\n",
             name.c_str());
    return;
  }
  // A first pass counts the SPOT cards, so that the records are sized before any is filled.
  int spots = 0;
  while (read_line(line, file))
    if (is_spot_card(line) == 0) spots++;
  if (spots == 0) {
    stop_run("Premature end-of-file in the lowspot input file.\n"
             "No SPOT cards encountered before end of file.\nProgram terminated.\n");
    return;
  }
  // One extra record, as the spots are numbered from 1; record 0 keeps its defaults.
  records.assign(size_t(spots) + 1, lowspot_record());
  // Rewinding also clears the end-of-file state the count ran into; the read after it passes over
  // the LOWSPOT card, already checked.
  std::rewind(file.stream);
  read_line(line, file);
  int line_number = 1;
  // k moves on at SPOT cards only, while line_number counts the skipped lines too.
  for (int k = 1; k <= spots && read_line(line, file);) {
    ++line_number;
    if (is_spot_card(line) != 0) continue;
    lowspot_record& r = records[size_t(k++)];
    double v[5] = {};
    int bad = 0;
    std::string text;
    // Each number read whole: "3x" or a word would be read as 3 or 0.
    if (read_whole_numbers(line, "iiirr", v, bad, text) < 0) {
      const std::string what = format_text("Value %d of SPOT card %d", bad, k - 1);
      refuse_not_a_number(what.c_str(), line_number, "lowspot input file", name, text, bad <= 3);
      return;
    }
    r.row = int32_t(v[0]);
    r.col = int32_t(v[1]);
    r.direction = int32_t(v[2]);
    r.fraction = v[3];
    r.elevation = v[4];
  }
  // Set only once the cards are read: the early returns leave the caller's count as it was.
  count = spots;
}

// The low spots open gaps in the dikes: read after the dike map.
void read_lowspot_input(model_state& m) {
  if (!m.dike_map_flag || !m.lowspot_file_flag) return;
  checked_file file;
  if (!open_or_stop(file, m.lowspot_file, "Can't open input low spot file named: %s\n")) return;
  read_lowspot_file(file, m.lowspot_file, m.lowspot_count, m.lowspot_records);
}

}  // namespace pluvo
