#pragma once
// A small project as a hurried user writes it (a 12-cell watershed under two gauges, with Green
// and Ampt soils and an area-reduction map), the edits that spoil it, and its writing into the
// working directory.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "run/scratch_dir.hpp"

namespace bad_project {

using project_files = std::map<std::string, std::string>;

inline const std::string grid_header = "north: 1030\nsouth: 1000\neast: 1040\nwest: 1000\nrows: 3\ncols: 4\n";

inline std::string uniform_map(const char* value) {
  std::string row;
  for (int c = 0; c < 4; ++c) row += std::string(c ? " " : "") + value;
  return grid_header + row + "\n" + row + "\n" + row + "\n";
}

// A 12-cell watershed under two gauges, with Green and Ampt soils and an area-reduction map.
inline project_files good_project() {
  return {
      {"p.prj",
       "PLUVOPROJECT\nWATERSHED_MASK m.msk\nELEVATION m.ele\nGRIDSIZE 10\nROWS 3\nCOLS 4\nOUTROW 3\nOUTCOL 3\n"
       "OUTSLOPE 0.01\nTIMESTEP 30\nTOT_TIME 2\nHYD_FREQ 1\nMAP_FREQ 60\nOVERTYPE 1\nMANNING_N 0.05\n"
       "PRECIP_FILE p.gag\nRAIN_THIESSEN\nGREEN_AMPT\nCONDUCTIVITY k.map\nCAPILLARY h.map\nPOROSITY p.map\n"
       "MOISTURE w.map\nAREA_REDUCTION a.map\nSUMMARY p.sum\nOUTLET_HYDRO p.hyd\n"},
      {"m.msk", grid_header + "0 1 1 0\n1 1 1 1\n0 1 1 0\n"},
      {"m.ele", grid_header + "9 9 8 9\n9 8 7 8\n9 7 6 9\n"},
      {"k.map", uniform_map("1")},
      {"h.map", uniform_map("10")},
      {"p.map", uniform_map("0.4")},
      {"w.map", uniform_map("0.1")},
      {"a.map", uniform_map("0.1")},
      {"p.gag",
       "EVENT \"test storm\"\nNRGAG 2\nNRPDS 3\nCOORD 1010 1020 \"west gauge\"\nCOORD 1030 1010 \"east gauge\"\n"
       "GAGES 2020 6 1 10 00 0.0 0.0\nGAGES 2020 6 1 10 10 2.0 1.0\nGAGES 2020 6 1 10 20 1.0 3.0\n"},
  };
}

// Replaces the first occurrence of from in the named file.
inline std::function<void(project_files&)> change(const char* file, const std::string& from, const std::string& to) {
  return [=](project_files& f) {
    std::string& text = f[file];
    const size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << from << " is not in " << file;
    else text.replace(at, from.size(), to);
  };
}

// Sets a card of the project file: its line is replaced, or added at the end.
inline std::function<void(project_files&)> card(const std::string& keyword, const std::string& value) {
  return [=](project_files& f) {
    std::string& text = f["p.prj"];
    const size_t at = text.find("\n" + keyword + " ");
    const std::string line = keyword + " " + value + "\n";
    if (at == std::string::npos) {
      text += line;
    } else {
      const size_t end = text.find('\n', at + 1);
      text.replace(at + 1, end - at, line);
    }
  };
}

inline std::function<void(project_files&)> both(std::function<void(project_files&)> a, std::function<void(project_files&)> b) {
  return [=](project_files& f) {
    a(f);
    b(f);
  };
}

// A file of the project given, and the card that names it.
inline std::function<void(project_files&)> named_file(const std::string& keyword, const std::string& name,
                                               const std::string& text) {
  return both(card(keyword, name), [=](project_files& f) { f[name] = text; });
}

// The cards and maps of a long-term run's evaporation (Penman-Monteith), after its weather card.
inline void long_term_cards(project_files& f, const std::string& weather_card) {
  std::string& prj = f["p.prj"];
  prj.replace(prj.find("GREEN_AMPT\n"), 11, "INF_REDIST\nPORE_INDEX l.map\nRESIDUAL_SAT r.map\n");
  f["l.map"] = uniform_map("0.3");
  f["r.map"] = uniform_map("0.05");
  f["p.prj"] += "LONG_TERM\n" + weather_card + "\nLATITUDE 40\nLONGITUDE -105\nGMT -7\nET_CALC_PENMAN\nALBEDO a2.map\n"
                "VHEIGHT v.map\nTCOEFF t.map\nCANOPY c.map\nWILTING_POINT wp.map\n";
  f["a2.map"] = uniform_map("0.2");
  f["v.map"] = uniform_map("0.3");
  f["t.map"] = uniform_map("0.8");
  f["c.map"] = uniform_map("60");
  f["wp.map"] = uniform_map("0.1");
}

// The project made a long-term run under a day of hourly KAL weather, from, in the record of
// 11 o'clock (record 12), replaced by to.
inline std::function<void(project_files&)> kal_weather(const std::string& from, const std::string& to) {
  return [=](project_files& f) {
    std::string kal;
    for (int hour = 0; hour < 24; ++hour) {
      std::string line = "2020 6 1 " + std::to_string(hour) + " 29.92 60 40 6 72 560.0 800.0\n";
      if (hour == 11) line.replace(line.find(from), from.size(), to);
      kal += line;
    }
    f["w.kal"] = kal;
    long_term_cards(f, "HMET_KAL w.kal");
  };
}

// Writes the project's files into the working directory; the name's folder is made first.
inline void write_project(const project_files& files) {
  for (const auto& [name, text] : files) {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) std::filesystem::create_directories(name.substr(0, slash));
    pluvo_test::write_file(name, text);
  }
}

// The project spoilt by mutate, run by the built program (with options) in a scratch folder: it
// stops with message before it runs, with exit status 1, and every input is as it was.
inline void expect_stop(const std::function<void(project_files&)>& mutate, const std::string& message,
                        const char* options = "") {
  pluvo_test::scratch_dir dir;
  project_files files = good_project();
  mutate(files);
  write_project(files);
  int status = -1;
  const std::string out = pluvo_test::run_bounded(std::string(PLUVO_BINARY) + " " + options + " p.prj 2>&1", status);
  EXPECT_NE(out.find(message), std::string::npos) << out;
  EXPECT_EQ(out.find("Running...."), std::string::npos) << out;
  EXPECT_EQ(status, 1);
  for (const auto& [name, text] : files) EXPECT_EQ(pluvo_test::read_file(name), text) << name << " was changed";
}

}  // namespace bad_project
