#pragma once
// What the constituent mass balances of the run summary share: the small readers of the
// per-constituent arrays and the line writers of the event and run blocks.
#include <algorithm>
#include <cstdio>
#include <string>

#include "output/report_lines.hpp"
#include "output/transport_summary.hpp"
#include "record/model_state.hpp"

namespace pluvo::constituent_books {

using terms = constituent_terms;

inline double val(const checked_array<double>& a, int c) { return c >= 1 && c <= a.count ? a[c] : 0.0; }

inline void store(std::vector<double>& v, int c, double x) {
  if (v.size() <= size_t(c)) v.resize(size_t(c) + 1, 0.0);
  v[size_t(c)] = x;
}

inline const terms& of(const std::vector<terms>& v, int c) {
  static const terms none{};
  return c >= 0 && size_t(c) < v.size() ? v[size_t(c)] : none;
}

inline int type_of(const model_state& m, int c) { return int(val(m.constituent_type, c)); }
inline bool nutrient(int type) { return type == 2 || type == 3; }

// Adds x to the inputs when positive, its negation to the outputs otherwise.
inline void split(double x, double& in, double& out) {
  if (x > 0.0)
    in += x;
  else
    out -= x;
}

inline double percent_if_positive(double in, double out) { return in > 0.0 ? (in - out) / in * 100.0 : 0.0; }

// The first constituent of type 2 or 3: nutrient names count from it.
inline int first_nutrient(const model_state& m) {
  for (int c = 1; c <= m.num_constituents; ++c)
    if (nutrient(type_of(m, c))) return c;
  return m.num_constituents + 1;
}

// A nutrient's name from the soil pools or the water constituents, by its position.
inline std::string name_of(const model_state& m, int c, bool soil_list) {
  if (nutrient(type_of(m, c))) {
    const int p = c - first_nutrient(m);
    if (p < 0 || p >= (soil_list ? 13 : 12)) return std::string();
    return soil_list ? tvx_soil_pool_names[p] : tvx_water_constituent_names[p];
  }
  return size_t(c) < m.constituent_output_name.size() ? m.constituent_output_name[size_t(c)] : std::string();
}

inline void amount(std::FILE* f, const char* label, double v, int extra = 0) {
  write_summary_line(f, label, v, summary_format::amount, extra);
}
inline void fine(std::FILE* f, const char* label, double v, int extra = 0) {
  write_summary_line(f, label, v, summary_format::fine, extra);
}
inline void fixed(std::FILE* f, const char* format, double v) { std::fprintf(f, format, v); }

// The channel and lake blocks' errors, made alike for an event and for the run.
double channel_error(const model_state& m, const terms& t, double initial, double final_mass);
double lake_error(const model_state& m, const terms& t, double initial, double final_mass, bool decay);

}  // namespace pluvo::constituent_books
