// The grid-stream file and the lakes of the channel input file, with their starting state.
#include "channel/channel_input_reader.hpp"
#include "common/console.hpp"
#include "common/text_numbers.hpp"
#include "overland/overland_water.hpp"

namespace pluvo {

namespace chan_input {

// The grid-stream file: which (link, node) entries each stream cell feeds.
bool chan_reader::read_grid_stream() {
  const std::string file = m_.stream_cell_file;
  const std::vector<chan_line> lines = load_lines(m_.grid_stream_fp);
  if (!m_.grid_stream_fp.is_open()) return true;  // the opening has reported a file it could not open
  // Only the first 14 characters are compared, so further text after the keyword on that line is
  // accepted. The empty test must come first, because lines[0] is read right after it.
  if (lines.empty() || std::strncmp(lines[0].text.c_str(), "GRIDSTREAMFILE", 14) != 0)
    return refuse(file, "Error: The grid-stream file %.2000s must begin with GRIDSTREAMFILE; its first line is \"%.80s\".\n",
                  file.c_str(), lines.empty() ? "" : lines[0].text.c_str());
  if (!numbers_read_whole(lines, file, "grid-stream file")) return false;
  // STREAMCELLS has a fixed place, index 1; both passes below start at index 2 and rely on it.
  if (lines.size() < 2 || lines[1].code != chan_card_streamcells)
    return refuse(file, "%s",
                  "The second card in the grid-stream file must be STREAMCELLS\n"
                  "File format error, program terminating.\n");
  int n = card_args(lines[1].args).integer();
  if (n < 1) {
    write_log_message(log_stream(),
                      "The number of STREAMCELLS in the grid-stream (.gst) file\n"
                      "must be greater than 0.  File format error, program terminating\n");
    n = 0;
  }
  // Each stream cell must be a different cell of the watershed, so a count above cell_count can
  // never be met. Refusing it here also bounds the tables sized from n.
  if (n > m_.cell_count)
    return refuse(file, "Error in the grid-stream file %s: STREAMCELLS %d is above the %d cells of the watershed.\n",
                  file.c_str(), n, m_.cell_count);
  m_.gst_num_cells = n;
  // Stream cells are counted from 1, so the array has n + 1 places.
  m_.gst_ncellsingrid.assign(static_cast<size_t>(n) + 1, 0);
  m_.gst_max_entries = 0;
  int cells = 0;
  int counts = 0;
  // First pass: it counts the CELLIJ and NUMNODES cards and finds the largest NUMNODES, since the
  // tables must have their size before the second pass fills them. The two kinds of card are
  // matched by order alone: the third NUMNODES card gives the count for the third CELLIJ card.
  for (size_t i = 2; i < lines.size(); ++i) {
    // This limit is what keeps the row index c of the second pass within 1..n.
    if (lines[i].code == chan_card_cellij && ++cells > n)
      return refuse(file, "Error in the grid-stream file %s: CELLIJ card %d is beyond STREAMCELLS %d.\n",
                    file.c_str(), cells, n);
    if (lines[i].code != chan_card_numnodes) continue;
    if (++counts > n)
      return refuse(file, "Error in the grid-stream file %s: NUMNODES card %d is beyond STREAMCELLS %d.\n",
                    file.c_str(), counts, n);
    const int v = card_args(lines[i].args).integer();
    if (v < 0 || v > m_.chan_slot_count)
      return refuse(file, "Error in the grid-stream file %s: NUMNODES %d of grid-stream cell %d is outside 0..%d.\n",
                    file.c_str(), v, counts, m_.chan_slot_count);
    m_.gst_ncellsingrid[counts] = v;
    m_.gst_max_entries = std::max(m_.gst_max_entries, v);
  }
  // Rows are stream cells and columns are their node entries, both counted from 1. With 3 stream
  // cells and a largest NUMNODES of 2, each table is 4 by 3.
  const size_t rows = static_cast<size_t>(n) + 1;
  const size_t cols = static_cast<size_t>(m_.gst_max_entries) + 1;
  for (auto* v : {&m_.gst_link, &m_.gst_node, &m_.gst_gnum}) v->assign(rows, std::vector<int32_t>(cols, 0));
  for (auto* v : {&m_.gst_pct, &m_.gst_sac_weight, &m_.gst_Vlat}) v->assign(rows, std::vector<double>(cols, 0.0));
  int c = 0;
  int e = 0;
  int row = 0;
  int col = 0;
  int cell = 0;
  size_t cell_line = 0;
  // A value of 0 means that no CELLIJ card has named the cell yet.
  std::vector<size_t> cellij_line(static_cast<size_t>(m_.cell_count) + 1, 0);  // where each cell was given
  double share_sum = 0.0;
  // Checks the cell whose cards have just ended. It reads c, e, share_sum, row and col by
  // reference, so it has to be called before any of them is changed for the next cell.
  auto entries_complete = [&]() {
    // No cell is open before the first CELLIJ card, so there is nothing to check.
    if (c == 0) return true;
    if (e != m_.gst_ncellsingrid[c])
      return refuse(file, "Error in the grid-stream file %s: CELLIJ %d %d has %d LINKNODE cards for its NUMNODES %d.\n",
                    file.c_str(), row, col, e, m_.gst_ncellsingrid[c]);
    // A stream cell whose shares are all 0 would hold its water back from the stream for good.
    if (e > 0 && share_sum <= 0.0)
      return refuse(file, "Error in the grid-stream file %s, line %zu: every LINKNODE of CELLIJ %d %d gives its node "
                    "the share 0, so none of the cell's water would reach the stream; give the cell's node entries "
                    "their shares, or leave the cell out.\n",
                    file.c_str(), cell_line, row, col);
    return true;
  };
  // Second pass: a CELLIJ card closes the cell before it and opens its own, and the LINKNODE cards
  // that follow fill that cell's row of the tables.
  for (size_t i = 2; i < lines.size(); ++i) {
    card_args a(lines[i].args);
    if (lines[i].code == chan_card_cellij) {
      // The previous cell is checked while its counters still stand; after the resets below its
      // entries could no longer be compared with its NUMNODES.
      if (!entries_complete()) return false;
      ++c;
      e = 0;
      share_sum = 0.0;
      cell_line = i + 1;
      row = a.integer();
      col = a.integer();
      const auto& g = m_.cell_number_grid;
      if (row < 1 || row > g.rows() || col < 1 || col > g.cols())
        return refuse(file, "Error in the grid-stream file %s, line %zu: CELLIJ %d %d is outside the grid of %d rows "
                      "and %d columns.\n",
                      file.c_str(), i + 1, row, col, g.rows(), g.cols());
      // The row and column are tested against the grid first so that the two mistakes get
      // different messages: a position off the grid, and one on the grid but outside the mask, for
      // which the cell number is below 1.
      cell = mask_cell(row, col);
      if (cell < 1)
        return refuse(file, "Error in the grid-stream file %s: CELLIJ %d %d is outside the watershed mask.\n",
                      file.c_str(), row, col);
      // A cell given twice would send its water to the stream twice over.
      if (static_cast<size_t>(cell) < cellij_line.size() && cellij_line[static_cast<size_t>(cell)] != 0)
        return refuse(file, "Error in the grid-stream file %s, line %zu: CELLIJ %d %d gives again the cell that line "
                      "%zu gives; each stream cell is given once, with all of its node entries.\n",
                      file.c_str(), i + 1, row, col, cellij_line[static_cast<size_t>(cell)]);
      // The line is kept rather than a plain mark so that a repeat can name the earlier card. Line
      // numbers count from 1, hence i + 1.
      if (static_cast<size_t>(cell) < cellij_line.size()) cellij_line[static_cast<size_t>(cell)] = i + 1;
    } else if (lines[i].code == chan_card_linknode) {
      if (c == 0)
        return refuse(file, "Error in the grid-stream file %s: LINKNODE before the first CELLIJ card.\n", file.c_str());
      // One entry too many makes e differ from the cell's count, so the check is bound to refuse
      // and the call returns false. With NUMNODES 2, the third LINKNODE card gives e = 3 and stops
      // here, before e can index past the table's columns.
      if (++e > m_.gst_ncellsingrid[c]) return entries_complete();
      const int link = a.integer();
      const int node = a.integer();
      const double share = a.real();
      // The link must be in range before it is used to index ltype and nx below.
      if (link < 1 || link > m_.nlinks)
        return refuse(file, "Error in the grid-stream file %s: LINKNODE link %d is outside the links 1..%d (LINKS).\n",
                      file.c_str(), link, m_.nlinks);
      // MAXNODES is the limit for every kind of link; channel links get the tighter limit below.
      // That one needs nx as set_computational_nodes leaves it: a channel link of 5 node entries
      // accepts nodes 1..4.
      if (node < 1 || node > m_.max_nodes)
        return refuse(file, "Error in the grid-stream file %s: LINKNODE node %d of link %d is outside the nodes 1..%d (MAXNODES).\n",
                      file.c_str(), node, link, m_.max_nodes);
      // The file's node entries end the segments: a channel link of N entries has N - 1 computational
      // nodes, and water sent to entry N would reach no node.
      if (is_channel_link(m_.ltype[link]) && node > m_.nx[link])
        return refuse(file, "Error in the grid-stream file %s, line %zu: LINKNODE names node %d of link %d, which has %d node entries in the channel input file and so %d computational nodes (1..%d).\n",
                      file.c_str(), i + 1, node, link, m_.nx1[link], m_.nx[link], m_.nx[link]);
      // A negative share takes water out of the node and gives it to the cell, which no cell does.
      if (share < 0.0)
        return refuse(file, "Error in the grid-stream file %s, line %zu: LINKNODE %d %d gives node %d of link %d the share %s of the cell's water, below 0.\n",
                      file.c_str(), i + 1, link, node, node, link, exact_text(share).c_str());
      // A share is the part of the cell's bank along the node: more than the whole would pass more
      // water over the bank than the bank's length lets pass.
      if (!(share <= 1.0))
        return refuse(file, "Error in the grid-stream file %s, line %zu: LINKNODE %d %d gives node %d of link %d the share %s of the cell's water, above 1.\n",
                      file.c_str(), i + 1, link, node, node, link, exact_text(share).c_str());
      // Each share is now within 0..1, a value that is not a number having failed the upper test.
      // The shares of a cell need not add up to 1; entries_complete asks only that their sum is
      // above 0.
      share_sum += share;
      // The four tables run in parallel: the same (c, e) gives an entry's link, node, share and
      // cell number.
      m_.gst_link[c][e] = link;
      m_.gst_node[c][e] = node;
      m_.gst_pct[c][e] = share;
      m_.gst_gnum[c][e] = cell;
    }
  }
  // No CELLIJ card follows the last cell, so its check has to be made here.
  if (!entries_complete()) return false;
  // Only too few cards are possible at this point, as the first pass has refused any beyond n.
  if (c < n)
    return refuse(file, "Error in the grid-stream file %s: %d CELLIJ cards for STREAMCELLS %d.\n", file.c_str(), c, n);
  say("Finished reading non-orthogonal channel information from gst file.\n");
  return true;
}

// The lakes: their cards, search cells and rating tables, then their starting state.
bool chan_reader::read_lakes() {
  // Lakes are numbered from 1, so the arrays must reach at least index nlakes.
  const size_t lakes = static_cast<size_t>(m_.nlakes) + 2;
  for (auto* v : {&m_.minwse, &m_.initwse, &m_.maxwse}) v->assign(lakes, 0.0);
  size_lake_water(m_, lakes);
  for (auto* v : {&m_.numpts, &m_.lake_cells, &m_.yes_static_lake, &m_.yes_defined_curve_lake, &m_.numrate})
    v->assign(lakes, 0);
  // Every lake gets room for the longest search list of any lake, with entries counted from 1.
  m_.lake_search.assign(lakes, std::vector<grid_position>(static_cast<size_t>(max_numpts_) + 1));
  for (auto* v : {&m_.lake_rate_elev, &m_.lake_rate_area, &m_.lake_rate_volume})
    v->assign(lakes, std::vector<double>(static_cast<size_t>(max_numrate_) + 1, 0.0));
  m_.pct_flooded.assign(static_cast<size_t>(m_.chan_slot_count), 0.0);
  m_.status_node.assign(static_cast<size_t>(m_.chan_slot_count), 0);
  // These two arrays stay empty when no lake has an MLAKE card, which is why start_lake tests
  // calc_loss for emptiness before indexing it.
  if (any_mlake_) {
    m_.Mlake.assign(lakes, 0.0);
    m_.calc_loss.assign(lakes, 0);
  }
  // Indexed by link number and holding the lake number; 0 marks a link without a LAKE card.
  m_.lake2link.assign(static_cast<size_t>(m_.chan_link_extent) + 1, 0);
  m_.lake_mask.assign(static_cast<size_t>(m_.cell_count) + 1, 0);
  m_.new_flooded_grid.assign(static_cast<size_t>(m_.cell_count) + 1, 0);
  // The lake and link of the latest LAKE and LINK cards; the cards that follow belong to them
  // until the next such card.
  int lake = 0;
  int cur = 0;
  for (size_t i = 1; i < lines_.size(); ++i) {
    card_args a(lines_[i].args);
    switch (lines_[i].code) {
      case chan_card_link: cur = a.integer(); break;
      // Lakes take their numbers from the order of the LAKE cards, not from the links: if the
      // first LAKE card stands under link 7, lake2link[7] becomes 1.
      case chan_card_lake: m_.lake2link[cur] = ++lake; break;
      case chan_card_mlake:
        m_.Mlake[lake] = a.real();
        m_.calc_loss[lake] = 1;
        // The bed's thickness divides its conductivity: a bed of none would pass without end.
        if (!(m_.Mlake[lake] > 0.0 && m_.Mlake[lake] < 1e6))
          return refuse(name_, "Error in the channel input file %s: MLAKE %g of lake %d; the lake bed's thickness "
                               "must be a number of cm above 0 and below 1e6.\n",
                        name_.c_str(), m_.Mlake[lake], lake);
        break;
      case chan_card_static: m_.yes_static_lake[lake] = 1; break;
      case chan_card_minwse: m_.minwse[lake] = a.real(); break;
      case chan_card_initwse: m_.initwse[lake] = a.real(); break;
      case chan_card_maxwse: m_.maxwse[lake] = a.real(); break;
      case chan_card_numrate: {
        const int n = a.integer();
        m_.numrate[lake] = n;
        m_.yes_defined_curve_lake[lake] = 1;
        for (int r = 1; r <= n; ++r) {
          // A rating row has no card word, so its whole text is parsed. The order in the file is
          // level, volume, area.
          card_args row(lines_[i + r].text);
          m_.lake_rate_elev[lake][r] = row.real();
          m_.lake_rate_volume[lake][r] = row.real();
          m_.lake_rate_area[lake][r] = row.real();
          // Row r is tested as soon as it is read, against row r - 1, which has already passed. i
          // + r + 1 is the row's line number counted from 1.
          if (!rating_row_holds(lake, cur, r, i + r + 1)) return false;
        }
        // Steps over the rows just read. With the card at index 40 and 3 rows, i becomes 43 and
        // the loop goes on at 44.
        i += n;
        break;
      }
      case chan_card_numpts: {
        const int n = a.integer();
        m_.numpts[lake] = n;
        // The search cells come ten pairs to a line. For 23 cells p takes 0, 10 and 20, and the
        // last line gives cells 21..23.
        for (int p = 0; p < n; p += 10) {
          card_args row(lines_[i + 1 + p / 10].text);
          for (int q = p + 1; q <= std::min(p + 10, n); ++q) {
            grid_position& at = m_.lake_search[lake][q];
            at.row = row.integer();
            at.col = row.integer();
            // start_lake uses the cell number as an index without testing it again, so a position
            // outside the mask must be refused here.
            if (mask_cell(at.row, at.col) < 1)
              return refuse(name_, "Error in the channel input file %s: NUMPTS cell %d of lake %d, row %d column %d, is outside the watershed mask.\n",
                            name_.c_str(), q, lake, at.row, at.col);
          }
        }
        // The number of lines rounded up: 23 cells take (23 + 9) / 10 = 3 lines.
        i += static_cast<size_t>((n + 9) / 10);
        break;
      }
      default: break;
    }
  }
  // INITWSE may stand after NUMRATE in the file, so the start can be compared with the curve only
  // once all cards are read. Every lake is checked before the first one is started.
  for (int l = 1; l <= m_.nlakes; ++l)
    if (!rating_holds_start(l)) return false;
  for (int l = 1; l <= m_.nlakes; ++l) start_lake(l);
  return true;
}

// The curve is read both ways, volume from level and level from volume: the levels must rise from
// row to row and the volumes never fall, or a volume has two levels and the lake's level jumps.
bool chan_reader::rating_row_holds(int lake, int link, int r, size_t line) {
  const double z = m_.lake_rate_elev[lake][r];
  const double v = m_.lake_rate_volume[lake][r];
  const double a = m_.lake_rate_area[lake][r];
  std::string row;
  const char* rule = nullptr;
  // The tests run in order and the first broken rule is the one reported. Row 1 has no row before
  // it and gets only this test. Equal levels are refused but equal volumes pass, and areas may
  // fall from row to row.
  if (v < 0.0 || a < 0.0) {
    row = format_text("volume %s and area %s", exact_text(v).c_str(), exact_text(a).c_str());
    rule = "the volumes and areas of a rating curve are 0 or more";
  } else if (r > 1 && !(z > m_.lake_rate_elev[lake][r - 1])) {
    row = format_text("level %s after the %s of row %d", exact_text(z).c_str(),
                      exact_text(m_.lake_rate_elev[lake][r - 1]).c_str(), r - 1);
    rule = "the levels of a rating curve must rise from row to row";
  } else if (r > 1 && v < m_.lake_rate_volume[lake][r - 1]) {
    row = format_text("volume %s after the %s of row %d", exact_text(v).c_str(),
                      exact_text(m_.lake_rate_volume[lake][r - 1]).c_str(), r - 1);
    rule = "the volumes of a rating curve must not fall as its level rises";
  } else {
    return true;
  }
  return refuse(name_, "Error in the channel input file %s, line %zu: row %d of the rating curve (NUMRATE) of lake %d (link %d) has %s; %s.\n",
                name_.c_str(), line, r, lake, link, row.c_str(), rule);
}

// A lake that starts off its own rating curve would start from the curve's end with an error
// line and run on: the start is refused here instead.
bool chan_reader::rating_holds_start(int l) {
  // A lake without a NUMRATE card has no curve to start off from.
  if (m_.yes_defined_curve_lake[l] != 1) return true;
  const int n = m_.numrate[l];
  const auto& z = m_.lake_rate_elev[l];
  // Levels rise from row to row, as rating_row_holds has made sure, so rows 1 and n are the lowest
  // and highest. Both ends count as on the curve.
  if (n >= 1 && m_.initwse[l] >= z[1] && m_.initwse[l] <= z[static_cast<size_t>(n)]) return true;
  return refuse(name_, "Error in the channel input file %s: INITWSE %g of lake %d is outside the elevations %g..%g of its rating curve (NUMRATE %d).\n",
                name_.c_str(), m_.initwse[l], l, n >= 1 ? z[1] : 0.0, n >= 1 ? z[static_cast<size_t>(n)] : 0.0, n);
}

// Sets the starting level, area and volume of lake l from its INITWSE and marks its flooded cells
// in lake_mask. A lake with a rating curve takes area and volume from the curve; any other takes
// them from the cells found flooded. It needs all the lake's cards read and its rating checked.
void chan_reader::start_lake(int l) {
  const bool losses = !m_.calc_loss.empty() && m_.calc_loss[l] == 1;
  message_out("Minimum Water Surface Elevation Lake #%d: %.2lf\n", l, m_.minwse[l]);
  message_out("Initial Water Surface Elevation Lake #%d: %.2lf\n", l, m_.initwse[l]);
  message_out("Maximum Water Surface Elevation Lake #%d: %.2lf\n", l, m_.maxwse[l]);
  message_out("number of coords for lake #%d's search order: %d\n", l, m_.numpts[l]);
  if (losses) {
    message_out("Simulating Lake Losses for Lake #%d, Bed Thickness: %.1lf m\n", l, m_.Mlake[l]);
    // One lake with losses is enough to switch this on for the whole model.
    m_.lake_losses_on = 1;
  }
  const double cell_area = m_.cell_size * m_.cell_size;
  const double wse = m_.initwse[l];
  const bool rated = m_.yes_defined_curve_lake[l] == 1;
  double volume = 0.0;
  for (int p = 1; p <= m_.numpts[l]; ++p) {
    const int cell = mask_cell(m_.lake_search[l][p].row, m_.lake_search[l][p].col);
    // A cell counts as flooded only when its ground is below the level by more than the tolerance;
    // one level with the water stays dry.
    const bool below = m_.elevation[cell] + lake_cell_tolerance < wse;
    // A static lake with a rating curve takes all its search cells, whatever their height. Every
    // other lake takes only those below the level.
    if (!below && !(rated && m_.yes_static_lake[l] == 1)) continue;
    m_.lake_mask[cell] = l;
    ++m_.lake_cells[l];
    if (losses && m_.gw_simulation_on && static_cast<size_t>(cell) < m_.gwbound.size()) m_.gwbound[cell] = 7;
    // Depth times cell area: level 101.5 over ground at 100.0 with a cell size of 30 adds 1.5 *
    // 900 = 1350. A rated lake gets its volume from the curve below instead.
    if (!rated) volume += (wse - m_.elevation[cell]) * cell_area;
  }
  m_.lakes.lake_elev[l] = wse;
  if (rated) {
    const int n = m_.numrate[l];
    // The curve is used twice: first level to volume, then that volume to area. The second step
    // looks up by volume, so it depends on volumes that do not fall along the rows.
    volume = lake_rating_curve(l, wse, n, m_.lake_rate_elev[l], m_.lake_rate_volume[l]);
    m_.lakes.lake_area[l] = lake_rating_curve(l, volume, n, m_.lake_rate_volume[l], m_.lake_rate_area[l]);
  } else {
    if (m_.lake_cells[l] == 0) {
      message_out("The initial water surface elevation specified for lake %d is below all overland cell elevations in the lake \n", l);
      message_out("Consider raising you initial lake elevation to inundate at least one overland cell in the lake \n");
      message_out("PLUVO will proceed with your specified initial water surface elevation assuming one overland cell is inundated \n");
      message_out("Expect problems if you choose to proceed in this manner \n");
      note_console_warning("Lakes starting below all their cells, one cell taken as flooded",
                           "The initial water surface elevation specified for a lake is below all overland cell "
                           "elevations in the lake");
      // The count of one gives the lake the area of a single cell instead of 0. No cell is marked
      // in lake_mask for it, and the volume stays 0.
      m_.lake_cells[l] = 1;
    }
    m_.lakes.lake_area[l] = m_.lake_cells[l] * cell_area;
  }
  set_starting_lake_volume(m_, l, volume);
}

// The network as read, kept while the lake routing changes the working fields.
void chan_reader::keep_network_as_read() {
  // og_nx1 is taken from nx, not from nx1, so it holds the computational nodes: a channel link of
  // 5 node entries is kept as 4. This agrees with what set_computational_nodes stores, provided
  // that has run before.
  m_.og_nlinks = m_.nlinks;
  m_.og_lytpe = m_.ltype;
  m_.og_nx1 = m_.nx;
}

}  // namespace chan_input

}  // namespace pluvo
