// The figures README.md and REFERENCE.md quote, against the program's own output. Each figure is
// read from the manual itself, found by the words around it, and compared, to the digits the
// manual gives, with the run of the shipped project it comes from. Refreshing a figure is an edit
// of the manual alone; a figure the program no longer gives fails here, naming both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run/scratch_dir.hpp"
#include "run/whole_project.hpp"

namespace {

using pluvo_test::read_file;

// One kind of quoted figure: in the manual file `doc`, between the texts `after` and `before`
// (to the end when `before` is empty), every match of `pattern` quotes a figure in its last
// group; `value` gives the program's figure, in the unit the manual quotes, from the outputs in
// the working folder (earlier groups may name the output line or time it is read from).
struct figure_rule {
  const char* doc;
  const char* after;
  const char* before;
  const char* pattern;
  std::function<double(const std::smatch&)> value;
};

std::string manual(const char* doc) { return read_file(std::string(PLUVO_TEST_DATA) + "/../" + doc); }

// The quoted figure as a number, with the decimals quoted: thousands separators dropped, a clock
// time h:mm:ss as the number hhmmss.
double quoted_number(const std::string& text, int& decimals) {
  decimals = 0;
  if (text.find(':') != std::string::npos) {
    int h = 0, m = 0, s = 0;
    std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s);
    return h * 10000.0 + m * 100.0 + s;
  }
  std::string plain;
  for (char c : text)
    if (c != ',') plain += c;
  const size_t point = plain.find('.');
  if (point != std::string::npos) decimals = int(plain.size() - point - 1);
  return std::strtod(plain.c_str(), nullptr);
}

// Runs the shipped project examples/<folder>/<project> in the working folder.
void run_example(const std::string& folder, const std::string& command) {
  pluvo_test::copy_example(folder);
  for (const char* out : {"out", "gw_out"}) std::filesystem::create_directories(out);
  int status = -1;
  const std::string out = pluvo_test::run_command(std::string(PLUVO_BINARY) + " " + command + " 2>&1 </dev/null", status);
  ASSERT_EQ(status, 0) << out;
}

void check_figures(const std::vector<figure_rule>& rules) {
  for (const figure_rule& r : rules) {
    const std::string text = manual(r.doc);
    const size_t from = text.find(r.after);
    ASSERT_NE(from, std::string::npos) << r.doc << " no longer holds: " << r.after;
    const size_t to = *r.before ? text.find(r.before, from) : std::string::npos;
    const std::string part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    const std::regex pattern(r.pattern);
    int found = 0;
    for (std::sregex_iterator m(part.begin(), part.end(), pattern), end; m != end; ++m, ++found) {
      const std::smatch& match = *m;
      const std::string figure = match[match.size() - 1].str();
      int decimals = 0;
      const double quoted = quoted_number(figure, decimals);
      const double program = r.value(match);
      char shown[64];
      std::snprintf(shown, sizeof shown, "%.*f", decimals, program);
      // Within half a unit of the last digit quoted (and a hair for binary fractions).
      const double half = 0.5 * std::pow(10.0, -decimals) * (1.0 + 1e-9) + 1e-12 * std::fabs(quoted);
      std::string where = match.str();
      where.erase(0, where.find_first_not_of('\n'));
      EXPECT_LE(std::fabs(program - quoted), half)
          << r.doc << " quotes " << figure << " in \"" << where << "\"; the program gives " << shown << " (" << program
          << ")";
    }
    EXPECT_GT(found, 0) << r.doc << ": nothing matches " << r.pattern << " after \"" << r.after << "\"";
  }
}

// The k-th number the file writes after the label (k from 0).
double nth_after(const std::string& file, const std::string& label, size_t k = 0) {
  const std::vector<double> all = pluvo_test::numbers_after(read_file(file), label);
  EXPECT_GT(all.size(), k) << file << " has no " << label;
  return all.size() > k ? all[k] : NAN;
}

// The rows of a file of numbers, one vector a line.
std::vector<std::vector<double>> rows_of(const std::string& file) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(read_file(file));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<double> row;
    for (double v = 0.0; in >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The value of a two-column series at the given time.
double series_at(const std::string& file, double time) {
  for (const auto& row : rows_of(file))
    if (row.size() >= 2 && std::fabs(row[0] - time) < 1e-6) return row[1];
  ADD_FAILURE() << file << " has no line at " << time;
  return NAN;
}

// The clock of the k-th peak of the summary, as the number hhmmss.
double peak_clock(const std::string& file, size_t k) {
  const std::string text = read_file(file);
  const std::string label = "date/time of peak discharge:";
  size_t at = text.find(label);
  for (size_t i = 0; i < k && at != std::string::npos; ++i) at = text.find(label, at + 1);
  int h = 0, m = 0, s = 0;
  if (at == std::string::npos) return NAN;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  std::sscanf(line.c_str() + line.rfind(' ') + 1, "%d:%d:%d", &h, &m, &s);
  return h * 10000.0 + m * 100.0 + s;
}

TEST(ManualFigures, TheDemoStorm) {
  pluvo_test::scratch_dir dir;
  run_example("demo", "demo.prj");
  const double rain = nth_after("demo.sum", "volume of rainfall to overland:");
  const double out = nth_after("demo.sum", "volume of discharge:");
  const char* hyd = "`demo.hyd` (minutes, m3/s)";
  const char* sum = "`demo.sum`, the event section";
  const char* prose = "The demo's cells are 500 m wide";
  check_figures({
      {"README.md", hyd, sum, R"(\n +([0-9]+\.00) +([0-9]+\.[0-9]+)(?=\n))",
       [](const std::smatch& m) { return series_at("demo.hyd", std::stod(m[1].str())); }},
      {"REFERENCE.md", "### 5.1", "`SIG_OUTLET_HYDRO`", R"(\n +([0-9]+\.00) +([0-9]+\.[0-9]+)(?=\n))",
       [](const std::smatch& m) { return series_at("demo.hyd", std::stod(m[1].str())); }},
      {"README.md", sum, prose, R"(\n {4}([A-Za-z][^:\n]*:) +(-?[0-9]+\.[0-9]+)(?= percent\n|\n))",
       [](const std::smatch& m) { return nth_after("demo.sum", m[1].str()); }},
      {"README.md", sum, prose, R"(date/time of peak discharge: +[0-9/]+ +([0-9:]+))",
       [](const std::smatch&) { return peak_clock("demo.sum", 0); }},
      {"README.md", prose, "make demo", R"(([0-9]+) % of it\s+has left the basin)",
       [&](const std::smatch&) { return 100.0 * out / rain; }},
      {"README.md", prose, "make demo", R"(the\s+peak \(([0-9]+) m3/s\))",
       [](const std::smatch&) { return nth_after("demo.sum", "Event peak discharge (cubic meters per second):"); }},
  });
}

TEST(ManualFigures, TheSedimentDemosLake) {
  pluvo_test::scratch_dir dir;
  run_example("demo-sediment", "demo_sediment.prj");
  check_figures({
      {"README.md", "`examples/demo-sediment/`", "`examples/demo-contaminant/`",
       R"(books ([0-9,]+) m3 from the lake)",
       [](const std::smatch&) { return nth_after("demo_sediment.sum", "volume overland from lake:"); }},
      {"README.md", "`examples/demo-sediment/`", "`examples/demo-contaminant/`",
       R"(and ([0-9]+) m3 left in it at the end)",
       [](const std::smatch&) { return nth_after("demo_sediment.sum", "volume remaining in lakes"); }},
  });
}

TEST(ManualFigures, TheContinuousRun) {
  pluvo_test::scratch_dir dir;
  run_example("reference/longterm", "longterm.prj");
  const char* s = "longterm.sum";
  const auto label = [s](const char* text, size_t k = 0, double unit = 1.0) {
    return [=](const std::smatch&) { return nth_after(s, text, k) / unit; };
  };
  const char* peak = "Event peak discharge (cubic meters per second):";
  const char* after = "What it gives (`longterm.sum`)";
  const char* before = "### 6.3";
  check_figures({
      {"REFERENCE.md", after, before, R"(first storm peaks at ([0-9.]+) m3/s)", label(peak)},
      {"REFERENCE.md", after, before, R"(on 2 June at ([0-9:]+))",
       [s](const std::smatch&) { return peak_clock(s, 0); }},
      {"REFERENCE.md", after, before, R"(of\s+its ([0-9.]+) million m3 of rain)",
       label("volume of rainfall to overland:", 0, 1e6)},
      {"REFERENCE.md", after, before, R"(([0-9.]+) million soak in)", label("volume of infiltrated water:", 0, 1e6)},
      {"REFERENCE.md", after, before, R"(dried, peaks at ([0-9.]+) m3/s)", label(peak, 1)},
      {"REFERENCE.md", after, before, R"(([0-9.]+) million m3 fell)", label("Total amount of precip=", 0, 1e6)},
      {"REFERENCE.md", after, before, R"(([0-9.]+) million\s+infiltrated)",
       label("Total amount of infiltration=", 0, 1e6)},
      {"REFERENCE.md", after, before, R"(([0-9.]+) million\s+evaporated)",
       label("Total amount of evaporation=", 0, 1e6)},
      {"REFERENCE.md", after, before, R"(([0-9.]+) million\s+left through the outlet)",
       label("Total amount of discharge=", 0, 1e6)},
      {"REFERENCE.md", after, before, R"(error"\s+is (-?[0-9.]+) percent)", label("Overall mass balance error =")},
      {"REFERENCE.md", after, before, R"(is ([0-9.]+) \(2026 \+ 151/365\))",
       [](const std::smatch&) { return rows_of("longterm.hyd").at(0).at(0); }},
  });
}

TEST(ManualFigures, TheAquifer) {
  pluvo_test::scratch_dir dir;
  run_example("reference/groundwater", "groundwater.prj");
  const char* s = "groundwater.sum";
  const auto label = [s](const char* text, double unit = 1.0) {
    return [=](const std::smatch&) { return nth_after(s, text) / unit; };
  };
  const std::vector<std::vector<double>> wells = rows_of("wells.out");
  ASSERT_GE(wells.size(), 2u);
  const char* after = "### 6.3";
  const char* before = "### 6.4";
  check_figures({
      {"REFERENCE.md", after, before, R"(of the ([0-9.]+) million m3 of rain)",
       label("volume of rainfall to overland:", 1e6)},
      {"REFERENCE.md", after, before, R"(([0-9,]+) m3 recharge the aquifer)", label("Recharge to groundwater =")},
      {"REFERENCE.md", after, before, R"(volumes from ([0-9,]+) to)", label("GW volume start =")},
      {"REFERENCE.md", after, before, R"(to\s+([0-9,]+) m3\))", label("GW volume end =")},
      {"REFERENCE.md", after, before, R"(the balance error is (-?[0-9.]+) %)", label("Mass Balance error =")},
      {"REFERENCE.md", after, before, R"(\("Flux\s+across head boundaries= (-?[0-9.]+)\"\))",
       label("Flux across head boundaries=")},
      {"REFERENCE.md", after, before, R"(column 18\s+rises ([0-9.]+) mm)",
       [&](const std::smatch&) { return (wells.back().at(2) - wells.front().at(2)) * 1000.0; }},
      {"REFERENCE.md", after, before, R"(held at ([0-9]+) m)",
       [&](const std::smatch&) {
         EXPECT_EQ(wells.front().at(1), wells.back().at(1));
         return wells.back().at(1);
       }},
  });
}

// The worked estimation as shipped: its files are those the manual shows, and it recovers the
// Manning's n that gave its observations.
TEST(ManualFigures, TheToolboxEstimation) {
  pluvo_test::scratch_dir dir;
  const std::string reference = manual("REFERENCE.md");
  const std::string examples = std::string(PLUVO_TEST_DATA) + "/../examples/demo-slm/";
  for (const char* file : {"demo_slm.pst", "demo_slm.ins"}) {
    std::string shown;
    std::istringstream lines(read_file(examples + file));
    for (std::string line; std::getline(lines, line);) shown += "    " + line + "\n";
    EXPECT_NE(reference.find(shown), std::string::npos) << "REFERENCE 6.5 does not show " << file << " as shipped";
  }
  run_example("demo-slm", "-slm demo_slm.pst");
  EXPECT_NE(read_file("demo_slm.rec").find("The SLM method is employed for this case."), std::string::npos);
  check_figures({
      {"REFERENCE.md", "### 6.5", "", R"(`demo_slm.par` holding ([0-9.]+))",
       [](const std::smatch&) { return std::strtod(read_file("demo_slm.par").c_str(), nullptr); }},
  });
}

}  // namespace
