// The three-layer Green and Ampt soil table of the mapping table, and the SOIL_LAYER_INPUT_FILE
// read with the soil family's reader.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/process.hpp"
#include "common/text_numbers.hpp"
#include "input/grid_setup.hpp"
#include "input/property_readers.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

constexpr double smallest = 1e-16;
constexpr int max_conductivity_tokens = 87;

// One layer of a soil as the table gives it.
struct soil_layer {
  double k = 0.0, lambda = 0.0, suction = 0.0, porosity = 0.0, field_capacity = 0.0, wilting_point = 0.0,
         residual = 0.0, initial = 0.0, depth = 0.0;
};

// The place of the values being read, for the message that names one that is no number.
struct layer_place {
  int layer = 0, soil = 0;
  const std::string& path;
  std::string& problem;

  // The next value of the line read whole into v (0 when the line ends); false, with the value
  // named in problem, when it is a word, a number with text after it, nan or inf.
  bool take(char* line, double& v, const char* name) {
    std::string text;
    if (next_whole_double(line, v, text) >= 0) return true;
    refuse(name, text);
    return false;
  }

  void refuse(const char* name, const std::string& text) {
    problem += format_text("Error: The %s of layer %d of soil %d in the MULTI_LAYER_SOIL table of the mapping-table "
                           "file %.1023s is \"%.100s\", which is not a number\n",
                           name, layer, soil, path.c_str(), text.c_str());
  }
};

// The first value of the line that is not 0: zero columns before the conductivity are passed
// over, and so is a description, the words before the first number. After the first number a word
// is refused rather than passed over, so that no value is taken for the one before it.
bool take_conductivity(char* line, layer_place& at, double& k) {
  k = 0.0;
  bool number_seen = false;
  for (int t = 0; t < max_conductivity_tokens; ++t) {
    std::string text;
    const int got = next_whole_double(line, k, text);
    if (got == 0) return true;
    double read = 0.0;
    const bool not_finite = got < 0 && read_whole_real(text.data(), text.data() + text.size(), read);
    if (got < 0 && (number_seen || not_finite)) {
      at.refuse("conductivity", text);
      return false;
    }
    number_seen = number_seen || got > 0;
    if (k != 0.0) return true;
  }
  return true;
}

// Reads the values after the conductivity and checks them; false with the reason in problem.
bool take_layer(char* line, layer_place& at, soil_layer& s, std::string& problem) {
  const int layer = at.layer, soil = at.soil;
  if (!at.take(line, s.lambda, "pore distribution index")) return false;
  if (!(s.lambda >= smallest && s.lambda <= 1.0)) {
    problem += format_text("Lamda for layer %d of soil %d must be between 0.0 and 1.0 \n", layer, soil);
    return false;
  }
  if (!at.take(line, s.suction, "suction head")) return false;
  if (!(s.suction >= smallest)) {
    problem += format_text("Suction head for layer %d of soil %d must be greater than zero \n", layer, soil);
    return false;
  }
  if (!at.take(line, s.porosity, "porosity")) return false;
  if (!(s.porosity >= smallest && s.porosity <= 1.0)) {
    problem += format_text("Porosity for layer %d of soil %d must be between 0.0 and 1.0 \n", layer, soil);
    return false;
  }
  if (!at.take(line, s.field_capacity, "field capacity")) return false;
  if (!(s.field_capacity >= smallest && s.field_capacity <= s.porosity)) {
    problem += format_text("Field Capacity for layer %d of soil %d must be between 0.0 and porosity \n", layer, soil);
    return false;
  }
  if (!at.take(line, s.wilting_point, "wilting point")) return false;
  if (!(s.wilting_point >= smallest && s.wilting_point <= s.field_capacity)) {
    problem += format_text("Wilting point for layer %d of soil %d must be between 0.0 and field capacity \n", layer,
                soil);
    return false;
  }
  if (!at.take(line, s.residual, "residual saturation")) return false;
  if (!(s.residual >= smallest && s.residual <= s.wilting_point)) {
    problem += format_text("Residual saturation for layer %d of soil %d must be between 0.0 and wilting point \n", layer,
                soil);
    return false;
  }
  if (!at.take(line, s.initial, "initial moisture")) return false;
  if (!(s.initial >= s.residual && s.initial <= s.porosity)) {
    problem += format_text(
        "Initial moisture for layer %d of soil %d must be between residual saturation and porosity \n ",
        layer, soil);
    return false;
  }
  if (layer == 3) return true;
  // The front crosses layers 1 and 2 by their thickness: one of none has no depth for its water.
  if (!at.take(line, s.depth, "thickness")) return false;
  if (!(s.depth >= smallest && s.depth <= 1e5)) {
    problem += format_text("Thickness for layer %d of soil %d is %g cm; it must be greater than zero and at most "
                           "100000 cm \n",
                           layer, soil, s.depth);
    return false;
  }
  return true;
}

void store_soil(layered_soil_entry& e, const soil_layer (&layers)[3]) {
  for (int l = 0; l < 3; ++l) {
    const soil_layer& s = layers[l];
    e.values[0 + l] = s.suction;
    e.values[4 + l] = s.k;
    e.values[7 + l] = s.porosity;
    e.values[10 + l] = s.initial;
    e.values[13 + l] = s.wilting_point;
    e.values[16 + l] = s.field_capacity;
    e.values[19 + l] = s.residual;
    e.values[25 + l] = s.lambda;
  }
  e.values[22] = layers[0].depth;
  e.values[23] = layers[1].depth;
}

// One count line: a keyword and an integer; 0 when the line is missing or holds none, -1 (the
// reason in problem) when the count is a word or a number with text after it.
int read_count_line(checked_file& file, char* line, std::string& problem) {
  if (!read_line(line, file)) return 0;
  std::string keyword, text;
  int32_t count = 0;
  if (!next_token(line, keyword)) return 0;
  if (next_whole_int(line, count, text) >= 0) return count;
  problem += format_text("Error: %s of the MULTI_LAYER_SOIL table of the mapping-table file %.1023s is \"%.100s\", "
                         "which is not a whole number\n",
                         keyword.c_str(), file.path.c_str(), text.c_str());
  return -1;
}

}  // namespace

int read_multilayer_soil_table(checked_file& file, model_state& m, std::string& problem) {
  auto line = std::make_unique<char[]>(line_buffer_size);
  const int soils = read_count_line(file, line.get(), problem);
  if (soils < 0 || read_count_line(file, line.get(), problem) < 0) return 0;
  skip_table_header_line(file);
  if (soils < 1) return soils;
  const int largest_id = int(layered_soil_table_size) - 1;
  for (int n = 1; n <= soils; ++n) {
    soil_layer layers[3];
    int32_t id = 0;
    for (int l = 1; l <= 3; ++l) {
      if (!read_line(line.get(), file)) {
        problem += format_text("Error: the multi layer soil table ends before layer %d of its soil %d\n", l, n);
        return 0;
      }
      if (l == 1) {
        std::string text;
        if (next_whole_int(line.get(), id, text) < 0) {
          problem += format_text("Error: The id of soil %d in the MULTI_LAYER_SOIL table of the mapping-table file "
                                 "%.1023s is \"%.100s\", which is not a whole number\n",
                                 n, file.path.c_str(), text.c_str());
          return 0;
        }
        if (id < 0 || id > largest_id) {
          problem += format_text("Error: soil id %d of the multi layer soil table is outside 0 to %d\n", id, largest_id);
          return 0;
        }
      }
      layer_place at{l, id, file.path, problem};
      if (!take_conductivity(line.get(), at, layers[l - 1].k) || !take_layer(line.get(), at, layers[l - 1], problem))
        return 0;
    }
    for (int l = 2; l <= 3; ++l)
      if (layers[l - 1].k < smallest) {
        if (l == 2)
          problem += format_text("Soil hydraulic conductivity for layer 2 of soil %d must be greater than zero \n", id);
        else
          problem += format_text("Soil hydraulic conductivity for layer 3 of soil %d must be greater than zero \n", id);
        return 0;
      }
    store_soil(m.layered_soil_table[size_t(id)], layers);
  }
  return soils;
}

int read_soil_layer_input_file(model_state& m, const soil_block_reader& reader) {
  ensure_cells(m.soiltype, m.cell_count);
  const int result = reader(m.soil_layer_table_fp);
  checked_file_close(m.soil_layer_table_fp);
  return result;
}

}  // namespace pluvo
