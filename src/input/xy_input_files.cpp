// XY boundary input files of an inset run, read the moment their card is met: a series named by a
// later card may refer to a series of a TIME_SERIES_FILE card above it.
#include "input/xy_input_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "common/line_reader.hpp"
#include "common/time_series.hpp"
#include "input/project_card_table.hpp"
#include "record/option_blocks.hpp"

namespace pluvo {

namespace {

// The numbers of a label line (line line_number of the file) after its first `skip` words, read
// whole: n of them. False, with the run stopped naming the value, when one is no number or the
// line ends before it (a point at 0 would be a point elsewhere).
template <typename T>
bool label_line_values(const std::string& line, int skip, int n, std::vector<T>& v, int line_number,
                       const char* name) {
  // The vector always ends up with n entries, all 0 at first, and a negative n gives an empty one.
  // Entry i holds the value that messages call i + 1.
  v.assign(size_t(std::max(n, 0)), T(0));
  // The token readers take words off the front of the buffer they are given, so the line is copied
  // into a writable, terminated one. Passing the same pointer again then yields the next word.
  std::vector<char> rest(line.begin(), line.end());
  rest.push_back('\0');
  std::string text;
  for (int w = 0; w < skip; w++) next_token(rest.data(), text);
  for (int i = 0; i < n; i++) {
    int got = 0;
    if constexpr (std::is_same_v<T, double>) got = next_whole_double(rest.data(), v[size_t(i)], text);
    else got = next_whole_int(rest.data(), v[size_t(i)], text);
    // The reader answers above 0 for a number, 0 when the line has ended and below 0 for a word
    // that is no number. The last two cases get different messages.
    if (got == 0) {
      const std::string what = format_text("value %d of the %d points of line 2", i + 1, n);
      refuse_missing_field(what.c_str(), line_number, "xy boundary input file", name);
      return false;
    }
    if (got < 0) {
      const std::string what = format_text("Value %d", i + 1);
      refuse_not_a_number(what.c_str(), line_number, "xy boundary input file", name, text,
                          !std::is_same_v<T, double>);
      return false;
    }
  }
  return true;
}

// The count of points on line 2 of an xy boundary file, read whole; false, with the run stopped,
// when it is no whole number.
bool point_count(char* line, int& n, const char* name) {
  std::string text;
  if (next_whole_int(line, n, text) >= 0) return true;
  refuse_not_a_number("The count of points", 2, "xy boundary input file", name, text, true);
  return false;
}

// The first line of a file with its keys substituted.
bool read_first_line(checked_file& f, std::vector<char>& line) {
  line.assign(size_t(line_buffer_size), 0);
  return read_line(line.data(), f) == 1;
}

}  // namespace

// Works strictly down the file: header, count, label lines, embedded series. The caller's points
// and head are touched only after all of these have been read, so every early return leaves both
// as they were.
void read_xy_boundary_file(xy_input&, const char* name, const char* kind, const char* header, time_series*& head,
                           std::vector<xy_point>& points, bool cell_form) {
  checked_file f;
  if (!checked_file_open(f, name, 'r')) {
    stop_run("Error: unable to open %s xy boundary input file.\n", kind);
    return;
  }
  std::vector<char> line;
  // The comparison minds case and covers only the length of the header, so other text may follow
  // it on the line. The stream readers below compare whole tokens without regard to case.
  if (!read_first_line(f, line) || std::strncmp(line.data(), header, std::strlen(header)) != 0) {
    stop_run("Error: file used for %s xy boundary input file is not of appropriate type. File header does not "
                "match %s.\n",
                kind, header);
    return;
  }
  // The buffer still holds the header, and the result of the next read is not checked. Clearing it
  // keeps header text from being parsed as the count when the file ends here.
  line.assign(line.size(), 0);
  read_line(line.data(), f);
  int n = 0;
  if (!point_count(line.data(), n, name)) return;
  // An empty file is no error: the run goes on after a warning, with no points added.
  if (n < 1) {
    console_warning("XY boundary files without points", "Warning: No points in %s xy boundary input file.\n", kind);
    return;
  }
  std::string first, second;
  read_whole_line(f, first);
  // The cell form has a single label line of cell numbers, while the x/y form has one line of x
  // values and one of y values. The series follow directly, so the number of lines taken here must
  // match the form.
  if (!cell_form) read_whole_line(f, second);
  std::vector<int32_t> cells;
  std::vector<double> xs, ys;
  // The conditional binds more loosely than ||, so in the x/y form a failure in either line
  // returns. The cell line has two words before its numbers, the x and y lines one each.
  if (cell_form ? !label_line_values(first, 2, n, cells, 3, name)
                : !label_line_values(first, 1, n, xs, 3, name) || !label_line_values(second, 1, n, ys, 4, name))
    return;
  time_series* s = read_embedded_time_series(f, n, header);
  if (!s) return;
  // The reader has just added this file's n series to the end of the shared list. With 7 series in
  // the list after a file of 3 points, the first is at 4 and the points take 4, 5 and 6.
  const size_t first_series = time_series_list.size() - size_t(n);
  for (int i = 0; i < n; i++) {
    xy_point p;
    if (cell_form) p.cell = cells[size_t(i)];
    else {
      p.x = xs[size_t(i)];
      p.y = ys[size_t(i)];
    }
    // The list owns the series and the point only borrows a pointer, so the series must stay in
    // the list as long as the point is used.
    p.series = time_series_list[first_series + size_t(i)].get();
    points.push_back(p);
  }
  // Points of several files accumulate in the list, but a later file read with the same head
  // replaces it.
  head = s;
}

// Same layout as the x/y form above, but the points go into the stream list at a chosen place and
// no head is kept.
void read_xy_stream_boundary_file(xy_input& xy, const char* name) {
  checked_file f;
  if (!checked_file_open(f, name, 'r')) {
    stop_run("Error: unable to open stream xy boundary input file.\n");
    return;
  }
  std::vector<char> line;
  if (!read_first_line(f, line) || !first_tokens_equal_nocase(line.data(), "XY_STREAM_HYDROGRAPHS")) {
    stop_run("Error: file used for stream xy boundary input file is not of appropriate type. File header does "
                "not match XY_STREAM_HYDROGRAPHS.\n");
    return;
  }
  line.assign(line.size(), 0);
  read_line(line.data(), f);
  int n = 0;
  if (!point_count(line.data(), n, name)) return;
  if (n < 1) {
    console_warning("XY boundary files without points", "Warning: No points in the stream xy boundary input file.\n");
    return;
  }
  std::string xl, yl;
  read_whole_line(f, xl);
  read_whole_line(f, yl);
  std::vector<double> xs, ys;
  if (!label_line_values(xl, 1, n, xs, 3, name) || !label_line_values(yl, 1, n, ys, 4, name)) return;
  time_series* s = read_embedded_time_series(f, n, "XY_STREAM_HYDROGRAPHS");
  if (!s) return;
  const size_t first_series = time_series_list.size() - size_t(n);
  // The stream file's inputs come first: they are the ones matched to the network.
  std::vector<xy_stream_point> added(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    added[size_t(i)].x = xs[size_t(i)];
    added[size_t(i)].y = ys[size_t(i)];
    added[size_t(i)].series = time_series_list[first_series + size_t(i)].get();
  }
  // The first st_point_count entries come from files of this kind and the rest from the stream
  // time series files. With 2 and 3 of them, a file of 4 points goes in at index 2 and the 3 move
  // to 6 through 8. Pointers or references into stpts do not survive this.
  xy.stpts.insert(xy.stpts.begin() + xy.st_point_count, added.begin(), added.end());
  xy.st_point_count += n;
}

// Reads the file twice: the first pass counts the PLUVO_TS blocks so that the list can be sized
// once, the second fills one new entry per block.
void read_xy_stream_ts_file(xy_input& xy, const char* name) {
  checked_file f;
  if (!checked_file_open(f, name, 'r')) {
    stop_run("Error: unable to open stream xy boundary input file.\n");
    return;
  }
  std::vector<char> line;
  if (!read_first_line(f, line) || !first_tokens_equal_nocase(line.data(), "PLUVO_XY_ST_BDY_TS")) {
    std::printf("Error: incorrectly formatted header for stream xy time series boundary input file.\n");
    return;
  }
  // The position just after the header, to which the second pass returns.
  const long body = std::ftell(f.stream);
  int blocks = 0;
  while (read_line(line.data(), f))
    if (first_tokens_equal_nocase(line.data(), "PLUVO_TS")) blocks++;
  // The counting pass ran to the end of the file, so the stream's end and error marks are cleared
  // before it is read again.
  std::clearerr(f.stream);
  std::fseek(f.stream, body, SEEK_SET);
  // New entries go behind all present ones and are not added to st_point_count. With 6 entries and
  // 2 blocks, at starts at 6 and end is 8.
  size_t at = xy.stpts.size();
  const size_t end = at + size_t(blocks);
  xy.stpts.resize(end);
  int line_number = 1;
  std::string text;
  // The card's two numbers read whole; false, with the run stopped naming the value, when one is none.
  const auto two_numbers = [&](const char* card, auto& a, auto& b) {
    char word[token_buffer_size];
    // Testing for a card leaves the line whole, so the card's own word has to be taken off before
    // its numbers.
    next_token(line.data(), word);
    int k = 0;
    // Both targets must have the same type, as their addresses form one list; that type also picks
    // the whole-number or the floating-point reader.
    for (auto* v : {&a, &b}) {
      ++k;
      int got = 0;
      if constexpr (std::is_same_v<std::decay_t<decltype(a)>, double>) got = next_whole_double(line.data(), *v, text);
      else got = next_whole_int(line.data(), *v, text);
      if (got > 0) continue;
      if (got == 0) {
        const std::string missing = format_text("value %d of card %s", k, card);
        refuse_missing_field(missing.c_str(), line_number, "stream xy time series boundary input file", name);
        return false;
      }
      const std::string what = format_text("Value %d of card %s", k, card);
      refuse_not_a_number(what.c_str(), line_number, "stream xy time series boundary input file", name, text,
                          !std::is_same_v<std::decay_t<decltype(a)>, double>);
      return false;
    }
    return true;
  };
  // Each END_TS moves on to the next entry, and the bound on at keeps a surplus END_TS from
  // leading past the list. Lines with no known card, the PLUVO_TS line among them, are passed
  // over.
  while (at < end && read_line(line.data(), f)) {
    ++line_number;
    xy_stream_point& p = xy.stpts[at];
    if (first_tokens_equal_nocase(line.data(), "END_TS")) {
      at++;
    } else if (first_tokens_equal_nocase(line.data(), "XY")) {
      if (!two_numbers("XY", p.x, p.y)) return;
    } else if (first_tokens_equal_nocase(line.data(), "LINKNODE")) {
      if (!two_numbers("LINKNODE", p.link, p.node)) return;
      // Set only once both numbers have been read, so a marked entry has its link and node from
      // the file.
      p.fixed = 1;
    } else if (first_tokens_equal_nocase(line.data(), "TIMESERIES")) {
      std::string word;
      next_token(line.data(), word);
      std::string series_name;
      next_token(line.data(), series_name);
      p.series = find_time_series(series_name.c_str());
      if (!p.series) {
        std::printf("Error!!! unable to find time series [%s] for the xy boundary stream time series file.\n",
                    series_name.c_str());
        std::printf("         Perhaps the related TIME_SERIES_FILE card in the project file is below the "
                    "XYBDYINPUT_STTIMESERIES card?\n");
      }
    }
  }
}

// Maps a card to its reader and to the lists that reader fills. A code not listed here does
// nothing.
void read_xy_boundary_input(int code, const char* name, option_files_block& o) {
  xy_input& xy = o.xybdy_inputs;
  switch (code) {
    case card_code("XYBDYINPUT_OVDEP"):
      xy.ov_points_file = name;
      read_xy_boundary_file(xy, name, "overland", "XY_OV_DEPTH", xy.ov_series_head, xy.ovpts, true);
      break;
    case card_code("XYBDYINPUT_GWHEAD"):
      xy.gw_points_file = name;
      read_xy_boundary_file(xy, name, "groundwater", "XY_GW_HEAD", xy.gw_series_head, xy.gwpts, true);
      break;
    case card_code("XYBDYINPUT_STFLOW"): read_xy_stream_boundary_file(xy, name); break;
    case card_code("XYBDYINPUT_STTIMESERIES"): read_xy_stream_ts_file(xy, name); break;
    case card_code("XYBDYINPUT_GWHEADINTERP"):
      read_xy_boundary_file(xy, name, "groundwater", "XY_GW_HEAD_INTERP", xy.gw_series_head, xy.gwInterpSrcPts,
                            false);
      break;
    // Both cards expect the same header and fill the same point list.
    case card_code("XYBDYINPUT_OVDEPTHINTERP"):
    case card_code("XYBDYINPUT_OV_STAGE_INTERP"):
      read_xy_boundary_file(xy, name, "overland", "XY_OV_DEPTH_INTERP", xy.ov_series_head, xy.ovInterpSrcPts,
                            false);
      break;
    default: break;
  }
}

}  // namespace pluvo
