#pragma once
// A written text file taken apart: its lines, and the numbers of one line.
#include <sstream>
#include <string>
#include <vector>

namespace pluvo_test {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

}  // namespace pluvo_test
