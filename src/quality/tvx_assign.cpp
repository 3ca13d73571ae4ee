// Initial concentrations and parameters of the nutrient constituents, each from the source its
// card chooses (a map, a uniform value or the mapping table), and the groundwater and soil
// values that come from the mapping tables alone.
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/error_state.hpp"
#include "input/ascii_map.hpp"
#include "input/mapping_tables.hpp"
#include "input/stream_tables.hpp"
#include "quality/tvx.hpp"
#include "input/inert_cards.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

// The tables that carry the water constituents, and the column of each constituent in its
// table: NO2..ON from TVX_N, OP and DP from TVX_P, Alg, CBOD and DO from TVX_OTH, whose
// presence and rain concentrations they take in that column order.
enum water_table { table_n, table_p, table_oth, water_table_count };
// Constituent k finds its rain and overland values through table_of[k] and column_of[k] together.
// k = 7 (CBOD) gives table_oth and column 1, the second column of TVX_OTH. The two arrays must
// stay in step with the order of the slots and of the cards.
constexpr int table_of[tvx_water_count] = {table_n, table_n, table_n, table_n, table_p,
                                           table_p, table_oth, table_oth, table_oth};
constexpr int column_of[tvx_water_count] = {0, 1, 2, 3, 0, 1, 0, 1, 2};
constexpr int grid_table_ids[water_table_count] = {map_table::tvx_n, map_table::tvx_p, map_table::tvx_oth};
constexpr int stream_table_codes[water_table_count] = {stream_table::tvx_n, stream_table::tvx_p,
                                                       stream_table::tvx_oth};
// Used both as the number of cell columns read and as the number of rain values asked for. TVX_P
// is read with three columns, though column_of takes only its first two.
constexpr int precip_counts[water_table_count] = {4, 3, 3};

constexpr int map_table_tvx_soil_c = 25;
constexpr int map_table_tvx_soil_n = 26;
constexpr int map_table_tvx_soil_p = 27;
constexpr int map_table_tvx_gw_n = 28;
constexpr int map_table_tvx_gw_p = 29;
constexpr int map_table_tvx_gw_oth = 30;
constexpr int map_table_tvx_soil_km = 31;
constexpr int map_table_tvx_soil_koc = 32;

// Bits of a link type that mark a channel section: trapezoid, break-point, other.
constexpr int section_bits = 4 | 8 | 16;

// Both the mapping table file as a whole and this one table must be present. The flag is tested
// first, so the presence list is not consulted in a run without a mapping table.
bool grid_table_present(const model_state& m, int id) {
  return m.mapping_table_flag && m.grid_table_presence[presence_slot(id)] != 0;
}

// Slots of stream_table_presence: roughness, TVX_N, TVX_P, TVX_OTH, TVX_C, DISPERSION.
bool stream_table_present(const model_state& m, int code) {
  // A code that matches none of the four named ones falls through to slot 5, the dispersion table,
  // so a new stream table needs its own branch here.
  const int slot = code == stream_table::tvx_n     ? 1
                   : code == stream_table::tvx_p   ? 2
                   : code == stream_table::tvx_oth ? 3
                   : code == stream_table::tvx_c   ? 4
                                                   : 5;
  return m.st_mapping_table_flag && m.stream_table_presence[slot] != 0;
}

// The format must hold exactly one %s, filled by name. Only progress messages go through here; the
// error texts below call message_out directly and so appear in silent mode too.
void say(const model_state& m, const char* format, const char* name) {
  if (m.silent_mode != 1) message_out(format, name);
}

// Per-cell columns of a grid table, each cells + 1 long; false after a reported error.
bool read_grid_columns(model_state& m, int id, int count, std::vector<std::vector<double>>& columns,
                       int precip_count = 0, std::vector<double>* precip = nullptr) {
  // Earlier contents are replaced by zeros, so one vector can serve several tables in turn. The
  // extra element keeps cell numbers 1..cell_count usable as indices, with element 0 unused.
  columns.assign(size_t(count), std::vector<double>(size_t(m.cell_count) + 1, 0.0));
  table_outputs outputs{};
  // The outputs hold the addresses of the column vectors, so columns must not be resized between
  // here and the read. Columns past max_generic_columns get no output and stay zero.
  for (int c = 0; c < count && c < max_generic_columns; ++c) outputs[size_t(c)] = &columns[size_t(c)];
  return read_index_map_table(map_table_target_of(m), m.mapping_table_file, id, outputs, precip_count, precip) != 0;
}

// Copies elements 1..count and stops early when the source is shorter; element 0 and whatever lies
// beyond the source keep their values.
void copy_column(const std::vector<double>& from, checked_array<double>& to, int count) {
  for (int i = 1; i <= count && size_t(i) < from.size(); ++i) to[i] = from[size_t(i)];
}

// A real masked grid onto the cells; false when the file does not open.
bool read_cell_map(model_state& m, const std::string& file, std::vector<double>& values) {
  checked_file f;
  // When the open fails, values is left untouched and the caller reports the error, since it knows
  // the constituent's name.
  if (!checked_file_open(f, file.c_str(), 'r')) return false;
  values.assign(size_t(m.cell_count) + 1, 0.0);
  read_ascii_map(f, file.c_str(), 3, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.grid_rows, m.grid_cols,
                 m.cell_number_grid, &values, nullptr, nullptr, m.project_rows, m.project_cols, m.silent_mode);
  checked_file_close(f);
  // True means only that the file opened. A failure while reading shows in the error state, which
  // callers must test before they use the values.
  return true;
}

// Mass is concentration times the water volume of the cell, dx * depth * dx. With dx = 10, depth
// 0.02 and concentration 5 the mass is 10 * 0.02 * 10 * 5 = 10; a dry cell gets 0. The
// concentrations must therefore be final before this runs.
void form_cell_masses(const model_state& m, tvx_constituent& c) {
  const double dx = m.cell_size;
  for (int i = 1; i <= m.cell_count; ++i) c.mass[i] = dx * m.overland.ov_depth[size_t(i)] * dx * c.conc[i];
}

// One overland constituent from its card; false when the assignment must stop.
bool assign_overland_constituent(model_state& m, const tvx_init_entry& card, int k, tvx_constituent& c, bool present) {
  const char* name = tvx_water_constituent_names[k];
  // Kind 1 is a map file, 2 the mapping table and 3 a uniform value. Another kind counts as
  // success and leaves the arrays as they are.
  switch (card.kind) {
    case 1: {
      std::vector<double> v;
      if (!read_cell_map(m, card.file, v)) {
        message_out("Error opening initial condition continuous map file \nfor the grid %s constituent. \n"
                    "Given filename: %s\n", name, card.file.c_str());
        set_error(80, "", card.file);
        return false;
      }
      // The file opened but its contents may have been rejected; stopping here keeps a partly read
      // grid out of the concentrations.
      if (error_state.error_terminate) return false;
      say(m, "Assigning parameters from a continuous map for the constituent %s\n", name);
      copy_column(v, c.conc, m.cell_count);
      form_cell_masses(m, c);
      return true;
    }
    case 2:
      // The card asks for the mapping table, but the table with this constituent was not read, so
      // there are no values to take.
      if (!present) {
        set_error(119, name);
        return false;
      }
      say(m, "Assigning parameters for the %s constituent from the mapping table.\n", name);
      // The concentrations are already in place, copied from the table by
      // assign_constituent_parameters before the cards are handled. Only the masses remain to be
      // formed.
      form_cell_masses(m, c);
      return true;
    case 3:
      say(m, "Assigning spatially uniform parameters for the %s constituent\n", name);
      // Overwrites whatever the mapping table may have put here, so a uniform card wins over a
      // table that is also present.
      for (int i = 1; i <= m.cell_count; ++i) c.conc[i] = card.value;
      form_cell_masses(m, c);
      return true;
    default: return true;
  }
}

// One of the three overland parameters (index 9 carbon, 10 its organic fraction, 11 dispersion).
bool assign_overland_parameter(model_state& m, const tvx_init_entry& card, int index, checked_array<double>& to,
                               bool present) {
  const char* name = tvx_water_constituent_names[index];
  // Dispersion differs from the two carbon parameters only in the wording of its messages; the
  // assignment is the same.
  const bool dispersion = index == 11;
  switch (card.kind) {
    case 1: {
      std::vector<double> v;
      if (!read_cell_map(m, card.file, v)) {
        message_out(dispersion ? "Error opening initial condition continuous map file \nfor the overland grid %s "
                                 "constituent. \nGiven filename: %s\n"
                               : "Error opening initial condition continuous map file \nfor the grid %s constituent. "
                                 "\nGiven filename: %s\n",
                    name, card.file.c_str());
        set_error(80, "", card.file);
        return false;
      }
      if (error_state.error_terminate) return false;
      say(m, dispersion ? "Assigning parameters from a continuous map for the overland constituent %s\n"
                        : "Assigning parameters from a continuous map for the constituent %s\n", name);
      // No masses follow here, unlike for the constituents: these are properties of the cell, not
      // amounts dissolved in its water.
      copy_column(v, to, m.cell_count);
      return true;
    }
    case 2:
      if (!present) {
        set_error(119, name);
        return false;
      }
      say(m, dispersion ? "Assigning parameters for the overland constituent %s from the mapping table.\n"
                        : "Assigning parameters for the %s constituent from the mapping table.\n", name);
      // Nothing to copy: the caller has already moved the table's column into the target array,
      // and present confirms it.
      return true;
    case 3:
      say(m, dispersion ? "Assigning spatially uniform parameters for the overland constituent %s\n"
                        : "Assigning spatially uniform parameters for the %s constituent\n", name);
      for (int i = 1; i <= m.cell_count; ++i) to[i] = card.value;
      return true;
    default: return true;
  }
}

// The shape borrows the address of m.nx, so it must not outlive the model state. max_nodes is one
// less than the node extent because node 0 is not used.
stream_network_shape stream_shape(model_state& m) {
  stream_network_shape shape;
  shape.nlinks = m.nlinks;
  shape.max_nodes = m.chan_node_extent - 1;
  shape.nx = &m.nx;
  return shape;
}

// Calls f(link, node, key) for the nodes of every link with a channel section.
template <typename F>
void for_section_nodes(const model_state& m, F f) {
  for (int l = 1; l <= m.nlinks; ++l) {
    // A link passes if any of the three bits is set. Type 8 gives 8 & 28 = 8 and is visited; type
    // 2 gives 0 and is skipped, so its nodes keep their earlier values.
    if (!(m.ltype[size_t(l)] & section_bits)) continue;
    // The second bound keeps the node number inside the extent reserved for one link, even if nx
    // holds a larger count.
    for (int n = 1; n <= m.nx[size_t(l)] && n < m.chan_node_extent; ++n) f(l, n, chan_key(m, l, n));
  }
}

// Runs from 0, not 1, because the index is a node key over the whole network and not a cell
// number.
void copy_stream_column(const std::vector<double>& from, checked_array<double>& to, const model_state& m) {
  for (int i = 0; i < m.chan_slot_count && size_t(i) < from.size(); ++i) to[i] = from[size_t(i)];
}

// Reads the stream block onto the node keys of the given arrays; false after a reported error.
bool read_stream_block(model_state& m, int code, std::initializer_list<checked_array<double>*> to) {
  // Room for four columns, so the list given must not hold more than four arrays: the copy loop at
  // the end walks the full list.
  std::vector<double> columns[4];
  stream_table_outputs outputs{};
  size_t c = 0;
  for (c = 0; c < to.size() && c < 4; ++c) {
    // Columns start at zero and are later copied over whole arrays, so a key that the table does
    // not fill ends up as 0 rather than keeping an earlier value.
    columns[c].assign(size_t(m.chan_slot_count), 0.0);
    outputs[c] = &columns[c];
  }
  // The targets are written only after the read has succeeded; a failed read leaves them
  // unchanged.
  if (!read_stream_index_map_tables(m.st_mapping_table_file, code, outputs, stream_shape(m))) return false;
  c = 0;
  for (checked_array<double>* a : to) copy_stream_column(columns[c++], *a, m);
  return true;
}

// A starting concentration is of the water on the land: a cell that starts dry holds no mass of
// it, and the rain that wets the land later brings its own. So on land that starts dry everywhere
// the cards (and the mapping table's starting concentrations they take) do nothing.
void warn_starting_concentrations_on_dry_land(const model_state& m, const tvx_object& t) {
  // One wet cell is enough to make the cards meaningful, so the first one found ends the check
  // without a warning.
  for (int i = 1; i <= m.cell_count; ++i)
    if (m.overland.ov_depth[size_t(i)] > 0.0) return;
  const char* const when = "while every cell starts dry (it is a concentration of the water on the land, and the "
                           "land starts with none; OV_INIT_DEPTH gives a starting depth)";
  for (int k = 0; k < tvx_water_count; ++k) {
    // Kinds 1 and 3 share a wording because the card itself gives the value; kind 2 names the
    // mapping table as the source. Other kinds set no starting concentration and get no warning.
    const int kind = t.ov_init[k].kind;
    if (kind == 3 || kind == 1)
      warn_inert_card(m, ov_init_cards[k], "starting overland concentration", when);
    else if (kind == 2)
      warn_inert_card(m, ov_init_cards[k], "starting overland concentration of the mapping table", when);
  }
}

}  // namespace

// Works in two passes: the tables present are first read into the records, then the cards are
// applied over them. A map or uniform card thus replaces table values, while a table card relies
// on them being there. Errors are left in the error state, which the caller must test, as nothing
// is returned.
void assign_constituent_parameters(tvx_object& t, model_state& m) {
  // The index of NO2 in the model's constituent lists; constituent k of this module is f + k
  // there. A value below 1 means there is nothing to assign.
  const int f = m.first_type2_constituent;
  if (f < 1) return;
  tvx_overland& o = t.overland;
  // Only the nine water constituents carry rain; the soil pools after them keep theirs.
  for (int k = 0; k < tvx_water_count; ++k) m.precip_conc[f + k] = 0.0;
  bool present[water_table_count] = {};
  std::vector<double> precip[water_table_count];
  std::vector<std::vector<double>> columns;
  for (int w = 0; w < water_table_count; ++w) {
    // A missing table is no error yet. Its present flag stays false and its rain list empty, and
    // only a card that asks for the table turns this into an error.
    if (!grid_table_present(m, grid_table_ids[w])) continue;
    if (!read_grid_columns(m, grid_table_ids[w], precip_counts[w], columns, precip_counts[w], &precip[w])) return;
    present[w] = true;
    // Picks the constituents that belong to table w. For TVX_P these are k = 4 and 5, filled from
    // columns 0 and 1.
    for (int k = 0; k < tvx_water_count; ++k)
      if (table_of[k] == w) copy_column(columns[size_t(column_of[k])], o.slots[k]->conc, m.cell_count);
  }
  bool carbon = false, dispersion = false;
  // One table fills both carbon arrays, so the single carbon flag later answers for cards 9 and 10
  // alike.
  if (grid_table_present(m, map_table::tvx_c)) {
    if (!read_grid_columns(m, map_table::tvx_c, 2, columns)) return;
    copy_column(columns[0], o.dissOrgC, m.cell_count);
    copy_column(columns[1], o.dissOrgC_FOC, m.cell_count);
    carbon = true;
  }
  if (grid_table_present(m, map_table::dispersion)) {
    if (!read_grid_columns(m, map_table::dispersion, 1, columns)) return;
    copy_column(columns[0], o.dispersion, m.cell_count);
    dispersion = true;
  }
  for (int k = 0; k < tvx_water_count; ++k) {
    const int w = table_of[k];
    // The rain list counts its columns from 1. DO (k = 8) has column 2 and so reads element 3; for
    // a table that was not read the list has size 0 and the rain concentration becomes 0.
    const size_t column = size_t(column_of[k]) + 1;
    m.precip_conc[f + k] = column < precip[w].size() ? precip[w][column] : 0.0;
    // The first card that fails ends the assignment, leaving the later constituents without their
    // card values.
    if (!assign_overland_constituent(m, t.ov_init[k], k, *o.slots[k], present[w])) return;
  }
  warn_starting_concentrations_on_dry_land(m, t);
  if (!assign_overland_parameter(m, t.ov_init[9], 9, o.dissOrgC, carbon)) return;
  if (!assign_overland_parameter(m, t.ov_init[10], 10, o.dissOrgC_FOC, carbon)) return;
  // The result is dropped because nothing follows; a failure is still visible in the error state.
  assign_overland_parameter(m, t.ov_init[11], 11, o.dispersion, dispersion);
}

void assign_mapped_nutrient_tables(model_state& m) {
  const int f = m.first_type2_constituent;
  if (f < 1) return;
  // Sized only when it is too small, so groundwater concentrations already held in a large enough
  // table are kept where no mapping table replaces them.
  if (m.gw_cell_conc.rows() < m.num_constituents || m.gw_cell_conc.cols() < m.cell_count)
    m.gw_cell_conc.assign(m.num_constituents, m.cell_count);
  // Table, its columns, the constituent (from NO2) of its first column and how many it fills.
  const struct {
    // The second table reads four columns but uses three, and these run past the phosphorus pair:
    // its third goes to f + 4 + 2 = f + 6, which is Alg. The last table therefore starts at 7 with
    // CBOD and DO.
    int id, columns, first, used;
  } tables[] = {{map_table_tvx_gw_n, 4, 0, 4}, {map_table_tvx_gw_p, 4, 4, 3}, {map_table_tvx_gw_oth, 2, 7, 2}};
  std::vector<std::vector<double>> columns;
  for (const auto& g : tables) {
    if (!grid_table_present(m, g.id)) continue;
    // Stops at the first failed table; rows filled by earlier tables keep their new values, and
    // the caller finds the failure in the error state.
    if (!read_grid_columns(m, g.id, g.columns, columns)) return;
    for (int c = 0; c < g.used; ++c) {
      double* row = m.gw_cell_conc[f + g.first + c];
      for (int i = 1; i <= m.cell_count; ++i) row[i] = columns[size_t(c)][size_t(i)];
    }
  }
}

// One stream constituent from its card; the error state tells whether it was assigned.
void assign_stream_constituent_parameters(model_state& m, const tvx_init_entry& card, const char* name,
                                          tvx_constituent& c, bool present, bool parameter_only) {
  // Mass at a node is link length step times flow area times concentration: 20 * 3 * 0.5 gives 30.
  // The step belongs to the link and the area to the node key, hence the two indices. With
  // parameter_only set the values are not concentrations and no mass is formed.
  const auto form_mass = [&](int l, int, int key) {
    if (!parameter_only) c.mass[key] = m.link_dx[size_t(l)] * m.area[size_t(key)] * c.conc[key];
  };
  switch (card.kind) {
    case 3:
      say(m, "Assigning spatially uniform parameters for the stream constituent %s\n", name);
      for_section_nodes(m, [&](int l, int n, int key) {
        // The concentration has to be set first, since form_mass reads it back from the array.
        c.conc[key] = card.value;
        form_mass(l, n, key);
      });
      break;
    case 1: {
      std::vector<double> values(size_t(m.chan_slot_count), 0.0);
      // A return of -1 stands for a file that did not open. Other failures are caught by the error
      // state test below.
      if (read_stream_map(card.file, stream_shape(m), nullptr, &values, 2) == -1) {
        message_out("Error opening initial condition continuous map file \nfor the stream %s constituent. \n"
                    "Given filename: %s\n", name, card.file.c_str());
        set_error(80, "", card.file);
        break;
      }
      if (error_state.error_terminate) break;
      say(m, "Assigning parameters from a continuous map for the stream constituent %s\n", name);
      // The copy covers the full key range, including links without a channel section, whereas the
      // masses below are formed at section nodes only.
      copy_stream_column(values, c.conc, m);
      for_section_nodes(m, form_mass);
      break;
    }
    case 2:
      if (!present) {
        set_error(120, name);
        break;
      }
      say(m, "Assigning parameters for the stream constituent %s from the mapping table.\n", name);
      break;
    default: break;
  }
}

void assign_stream_constituents(tvx_object& t, model_state& m) {
  tvx_streams& s = t.streams;
  // Fewer slots than water constituents means the stream records have not been sized, so there are
  // no arrays to assign to.
  if (s.slots.count < tvx_water_count) return;
  bool present[water_table_count] = {};
  for (int w = 0; w < water_table_count; ++w) {
    if (!stream_table_present(m, stream_table_codes[w])) continue;
    // The order of the arrays in each list is the order of the table's columns, and must agree
    // with column_of.
    if (w == table_n && !read_stream_block(m, stream_table::tvx_n, {&s.slots[0]->conc, &s.slots[1]->conc,
                                                                    &s.slots[2]->conc, &s.slots[3]->conc}))
      return;
    if (w == table_p && !read_stream_block(m, stream_table::tvx_p, {&s.slots[4]->conc, &s.slots[5]->conc}))
      return;
    if (w == table_oth &&
        !read_stream_block(m, stream_table::tvx_oth, {&s.slots[6]->conc, &s.slots[7]->conc, &s.slots[8]->conc}))
      return;
    // Set only after the block has been read, so a card of kind 2 cannot accept a table that
    // failed.
    present[w] = true;
  }
  // The stream carbon and dispersion values come from their tables alone; the cards applied below
  // cover just the nine water constituents. Without a table these arrays keep the zeros they were
  // sized with.
  if (stream_table_present(m, stream_table::tvx_c) &&
      !read_stream_block(m, stream_table::tvx_c, {&s.dissOrgC, &s.dissOrgC_FOC}))
    return;
  if (stream_table_present(m, stream_table::dispersion) &&
      !read_stream_block(m, stream_table::dispersion, {&s.dispersion}))
    return;
  // The cards come after the tables for the same reason as on the land: a uniform value or a map
  // must replace what a table has put in place.
  for (int k = 0; k < tvx_water_count; ++k)
    assign_stream_constituent_parameters(m, t.st_init[k], tvx_water_constituent_names[k], *s.slots[k],
                                         present[table_of[k]], false);
}

void assign_soil_nutrient_tables(model_state& m) {
  // Needs both soil transport and the nutrient object; otherwise there are no pools to fill.
  if (!m.soil_con_trans || !m.tvx_state) return;
  tvx_soils& s = m.tvx_state->soils;
  const int f = m.first_type2_constituent;
  if (f < 1 || s.slots.count < tvx_soil_pool_count) return;
  // Switch, table, first pool and pool count of the three soil tables.
  const struct {
    // The three ranges do not overlap: carbon holds pools 0..1, nitrogen 2..6 and phosphorus
    // 7..12. The order of the rows must match asked, pools and missing below, which share the
    // index k.
    int on, id, first, count;
  } tables[] = {{m.soils_tvx_n, map_table_tvx_soil_n, 2, 5},
                {m.soils_tvx_p, map_table_tvx_soil_p, 7, 6},
                {m.soils_tvx_c, map_table_tvx_soil_c, 0, 2}};
  std::vector<std::vector<double>> columns;
  const char* const asked[] = {"SOILS_TVX_N", "SOILS_TVX_P", "SOILS_TVX_C"};
  const char* const pools[] = {"soil nitrogen pools", "soil phosphorus pools", "soil carbon pools"};
  const char* const missing[] = {"without the mapping table's TVX_SOIL_N table", "without the mapping table's TVX_SOIL_P table",
                                 "without the mapping table's TVX_SOIL_C table"};
  for (size_t k = 0; k < 3; ++k) {
    const auto& t = tables[k];
    // Only the value 2 selects the mapping table; for other values this loop leaves the pools
    // alone.
    if (t.on != 2) continue;
    if (!grid_table_present(m, t.id)) {
      // Unlike a missing table for a water constituent, this is only a warning: the pools keep
      // their values and the next table is tried.
      warn_inert_card(m, asked[k], pools[k], missing[k]);
      continue;
    }
    if (!read_grid_columns(m, t.id, t.count, columns)) return;
    for (int p = 0; p < t.count; ++p) {
      double* soil_value = checked_array_2d_row(m.ov_land_load, f + t.first + p);
      // Pools count from 0 and slots from 1, so phosphorus pool 7 is found in slot 8.
      checked_array_2d<double>& pool = *s.slots[t.first + p + 1];
      for (int c = 1; c <= m.cell_count; ++c) {
        const double v = columns[size_t(p)][size_t(c)];
        // This copy keeps the table's value as given. The pool's copy is scaled by the loop that
        // follows, so the two differ by a factor of 1000 afterwards.
        if (soil_value) soil_value[c] = v;
        if (c <= pool.row_count) pool.rows[c][1] = v;
      }
    }
  }
  // Scales element 1 of the pools in place, whether or not a table filled them: 0.25 becomes 250.
  // A second call would scale again any pool that is not refilled, so this must run once per
  // set-up.
  for (int slot = 1; slot <= tvx_soil_pool_count; ++slot) {
    checked_array_2d<double>& pool = *s.slots[slot];
    for (int c = 1; c <= pool.row_count; ++c) pool.rows[c][1] *= 1000.0;
  }
  const struct {
    int id, offset;
  } coefficients[] = {{map_table_tvx_soil_km, 0}, {map_table_tvx_soil_koc, 6}};
  for (const auto& k : coefficients) {
    if (!grid_table_present(m, k.id)) continue;
    if (!read_grid_columns(m, k.id, 6, columns)) return;
    // The second table finds the rows already sized and skips this, which keeps the six values
    // written by the first. Rebuilding each time would reset them to zero.
    if (s.km_koc_rows.row_count != m.cell_count) {
      checked_array_2d_destroy(s.km_koc_rows);
      checked_array_2d_grow_fill(s.km_koc_rows, m.cell_count, 0.0, 11);
      // Element 0 is used here, as the first Km value, and is cleared separately from the fill,
      // just as sized_table does.
      for (int c = 1; c <= s.km_koc_rows.row_count; ++c) s.km_koc_rows.rows[c][0] = 0.0;
    }
    // Each row has 12 elements, Km in 0..5 and Koc in 6..11. If only one of the two tables is
    // present, the other half keeps its zeros after a fresh sizing.
    for (int c = 1; c <= s.km_koc_rows.row_count; ++c)
      for (int j = 0; j < 6; ++j) s.km_koc_rows.rows[c][k.offset + j] = columns[size_t(j)][size_t(c)];
  }
}

}  // namespace pluvo
