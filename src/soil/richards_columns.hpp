#pragma once
// Services of the Richards soil columns shared by their set-up, the solver and the event books.

#include <cstdio>
#include <vector>

namespace pluvo {

struct checked_file;
struct model_state;

// K/Ks and the water capacity of every node of the cell's column by the run's retention model.
void update_column_conductivity(model_state& m, int cell);

// Water (cm) of the nodes within the root depth, and of soil nodes 1..numcells - 1.
double root_zone_water_cm(const model_state& m, int cell);
double column_water_cm(const model_state& m, int cell);

// The Richards columns' water now (m3, summed in cell order), kept for the whole-system balance.
void note_column_water_for_balance(model_state& m);

// The event summary's lines of the columns: the note as the event closes and their block.
void write_columns_summary_note(const model_state& m, std::FILE* f);
void write_columns_summary_block(const model_state& m, std::FILE* f);

// The soil moisture locations, which name nodes of their cell's column: the list read into the
// locations' cells and nodes, and a location's moisture at its nodes.
bool read_column_node_locations(const model_state& m, checked_file& f, std::vector<int>& cells,
                                std::vector<std::vector<int>>& cell_nodes);
bool write_column_node_moisture(const model_state& m, std::FILE* f, size_t location);

}  // namespace pluvo
