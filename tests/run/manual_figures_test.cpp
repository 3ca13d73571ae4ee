// The figures README.md and REFERENCE.md quote, against the program's own output. Each figure is
// read from the manual itself, found by the words around it, and compared, to the digits the
// manual gives, with the run of the shipped project it comes from. Refreshing a figure is an edit
// of the manual alone; a figure the program no longer gives fails here, naming both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// Runs the shipped project examples/<folder>/<project> in the working folder. Each line of
// `cards` replaces the project's line of the same card, or is added when the project has none.
void run_example(const std::string& folder, const std::string& command, const std::string& cards = "") {
  pluvo_test::copy_example(folder);
  if (!cards.empty()) {
    const std::string project = command.substr(command.rfind(' ') + 1);
    std::string text = read_file(project);
    std::istringstream lines(cards);
    for (std::string line; std::getline(lines, line);) {
      const std::string card = line.substr(0, line.find(' ')) + " ";
      const size_t at = text.rfind("\n" + card);
      if (at == std::string::npos)
        text += (text.empty() || text.back() == '\n' ? "" : "\n") + line + "\n";
      else
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
    }
    pluvo_test::write_file(project, text);
  }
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

// Whether the manual still says `words` (compared with every run of white space as one blank), so
// that a relation checked below is the one the manual states.
bool says(const char* doc, const std::string& words) {
  const auto squeeze = [](const std::string& text) {
    std::string out;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c)))
        out += c;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    return out;
  };
  return squeeze(manual(doc)).find(squeeze(words)) != std::string::npos;
}

// The column c of every row.
std::vector<double> column_of(const std::vector<std::vector<double>>& rows, size_t c) {
  std::vector<double> v;
  for (const auto& row : rows) v.push_back(c < row.size() ? row[c] : NAN);
  return v;
}

double sum_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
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

// The demo with a line every time step: what the manual says its line files hold, checked line by
// line against the hydrograph and summed against the summary.
TEST(ManualFigures, TheDemosLinesHoldWhatTheManualSays) {
  pluvo_test::scratch_dir dir;
  pluvo_test::write_file("cells.txt", "3\n19 27\n10 10\n15 12\n");
  run_example("demo", "demo.prj",
              "HYD_FREQ 0.5\nRUNOFF_MMPH runoff.out\nRAINFALL_MMPH rain.out\nSIG_OUTLET_HYDRO demo.sig\n"
              "IN_CELLDEPDIS_LOCATION cells.txt\nOUT_CELLDEPDIS_LOCATION cells.out\n"
              "OVERLAND_DEPTH_LOCATION cells.txt\nOVERLAND_DEPTHS depths.out\n");
  const double step_s = 30.0, cell = 500.0;
  double cells = 0.0;  // the mask's cells are numbered 1 to their count
  for (const auto& row : rows_of("maskmap"))
    for (double v : row) cells = std::max(cells, v);
  const double area = cells * cell * cell;
  const auto hyd = rows_of("demo.hyd"), runoff = rows_of("runoff.out"), rain = rows_of("rain.out");
  const auto sig = rows_of("demo.sig"), at_cells = rows_of("cells.out"), depths = rows_of("depths.out");
  ASSERT_EQ(hyd.size(), 721u);
  for (const auto* f : {&runoff, &rain, &sig, &at_cells, &depths}) ASSERT_EQ(f->size(), hyd.size());

  EXPECT_TRUE(says("REFERENCE.md", "Q x 3600 / (cells x `GRIDSIZE`^2) x 1000, mm/h"));
  EXPECT_TRUE(says("REFERENCE.md", "writes the same times and discharges with the discharge to 8 decimals"));
  for (size_t i = 0; i < hyd.size(); ++i) {
    EXPECT_NEAR(runoff[i][1], hyd[i][1] * 3600.0 / area * 1000.0, 1e-7) << "line " << i;
    EXPECT_EQ(sig[i][0], hyd[i][0]) << "line " << i;
    EXPECT_NEAR(sig[i][1], hyd[i][1], 1e-8) << "line " << i;
  }
  EXPECT_TRUE(says("REFERENCE.md", "`RAINFALL_MMPH` column times the step over the basin's area adds up to the "
                                   "summary's \"volume of rainfall to overland\""));
  const double rain_volume = sum_of(column_of(rain, 1)) * step_s / 3600.0 / 1000.0 * area;
  EXPECT_NEAR(rain_volume, nth_after("demo.sum", "volume of rainfall to overland:"), 0.5);
  const double outflow = sum_of(column_of(hyd, 1)) * step_s;
  EXPECT_NEAR(outflow / nth_after("demo.sum", "volume of discharge:"), 1.0, 1e-3);

  // The cell file's depths are those of the moment, as the overland depth file's.
  EXPECT_TRUE(says("REFERENCE.md", "depth of each cell (m; a channel lake's cells at the lake's stage)"));
  double wettest = 0.0;
  for (size_t i = 0; i < hyd.size(); ++i) {
    ASSERT_EQ(at_cells[i].size(), 7u) << "line " << i;
    for (size_t c = 1; c <= 3; ++c) {
      EXPECT_NEAR(at_cells[i][c], depths[i][c], 1e-6) << "line " << i << " cell " << c;
      EXPECT_GE(at_cells[i][c + 3], 0.0);
      wettest = std::max(wettest, depths[i][c]);
    }
  }
  EXPECT_GT(wettest, 0.01);
}

// The sediment demo, with a line every time step so that its outlet sediment columns add up to the
// volumes its summary books, as the manual says they do.
TEST(ManualFigures, TheSedimentDemosLake) {
  pluvo_test::scratch_dir dir;
  run_example("demo-sediment", "demo_sediment.prj", "HYD_FREQ 0.5\n");
  EXPECT_TRUE(says("REFERENCE.md", "with a line every time step (`HYD_FREQ` of one `TIMESTEP`) a column summed times "
                                   "the step is the class's volume through the outlet that the summary books"));
  EXPECT_TRUE(says("REFERENCE.md", "With the demo's classes (sand, silt, clay) that is: time, silt, clay, sand, sand total."));
  const auto sed = rows_of("demo_sediment.sed");
  ASSERT_EQ(sed.size(), 721u);
  const double step_s = 30.0;
  const double fines = (sum_of(column_of(sed, 1)) + sum_of(column_of(sed, 2))) * step_s;
  EXPECT_NEAR(fines, nth_after("demo_sediment.sum", "Event wash-load outlet discharge:"), 1e-4);
  EXPECT_NEAR(sum_of(column_of(sed, 3)) * step_s, nth_after("demo_sediment.sum", "Event sand outlet discharge:"), 1e-4);
  EXPECT_GT(fines, 1000.0);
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
  run_example("reference/longterm", "longterm.prj", "SIG_OUTLET_HYDRO longterm.sig\n");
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
  // The eight-decimal hydrograph keeps the decimal year of every line.
  EXPECT_TRUE(says("REFERENCE.md", "a decimal year or a Julian date keeps its 8 decimals"));
  const auto hyd = rows_of("longterm.hyd"), sig = rows_of("longterm.sig");
  ASSERT_EQ(sig.size(), hyd.size());
  for (size_t i = 0; i < hyd.size(); ++i) {
    EXPECT_NEAR(sig[i][0], hyd[i][0], 5e-9) << "line " << i;
    EXPECT_NEAR(sig[i][1], hyd[i][1], 5e-5) << "line " << i;
    if (i > 0) {
      EXPECT_GT(sig[i][0], sig[i - 1][0]) << "line " << i;
    }
  }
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
