#pragma once
// The phases this process family offers to the driver.
#include <string>

namespace pluvo {

struct model_state;
struct q4_data;
struct map_series_writer;
struct linknode_series_writer;

// Takes up the output cards of the project file (once, as the project file is read).
void set_output_parameters(model_state& m);
// Before any file is planned or opened: every output card's folder is there, is a folder and can
// be written, and an earlier output it names can be written over; else the run stops naming the
// card and the folder.
void check_output_folders(model_state& m);
// Opens every file the project names, in its fixed order (the outputs into the output record),
// once the files are planned and the options checked.
void open_project_files(model_state& m);
// The nutrient outlet outputs; opened by open_project_files when nutrients are simulated.
void open_tvx_hydrograph_outputs(model_state& m);
void open_dataset_outputs(model_state& m);
// The numbered watershed mask ("maskmap"), once the mask has numbered the cells.
void write_mask_map(const model_state& m);
void write_linknode_headers(model_state& m);
// At the end of a long-term run: the stream and pipe series headers state the records written
// and the time of the first.
void finish_linknode_headers(model_state& m);
void setup_xy_outputs(model_state& m);
// Contaminant outputs of ALL_CONTAM_OUTPUT: one concentration and one mass series for each
// constituent whose map output is on.
void name_contaminant_map_outputs(model_state& m);
void name_contaminant_chan_outputs(model_state& m);
// The Q4 segment map, the link/node pairs that feed segments and the header of the segment flux
// file (Q4_FLUXES); 0, or -1 when the flux file cannot be opened.
int read_q4_segment_map(model_state& m);
void free_q4_data(q4_data& q);
// Ends and closes the coupling files (XY outputs, Q4 segment fluxes); once, at the end of a run.
void close_coupling_files(model_state& m);
// Closes every output file of the record still open, once, at the end of a run; a failed write
// or close stops the run naming the file.
void close_output_files(model_state& m);
// At the start of a QIR run: the first OMBA maps.
void read_omba_maps_at_start(model_state& m);
// After an event has closed: the exchange maps out and back; false when the exchange failed.
bool exchange_event_maps(model_state& m);
// As an event closes, once the families have closed their books: the event's figures, balance
// and summary section, then its line of the optimisation file and its calibration results.
void write_event_summary(model_state& m);
void file_event_results(model_state& m);
void write_time_series(model_state& m);
void write_map_outputs(model_state& m);
// Before the first step under MAP_TYPE 0: removes the numbered grids (base.NNNN.asc) of this run's
// own base names that an earlier run left beyond the map this run starts from, so that a folder
// holds one series; nothing else in the folder is touched.
void clear_earlier_numbered_maps(model_state& m);
// At the run's end: the dry spell after the last event closes, the final stores are summed and
// the aquifer and simple soil balances taken; then (once the Sacramento zones have set their
// stores) the run's balances, summary and end-of-run files.
void sum_run_figures(model_state& m);
void write_run_summary(model_state& m);
// Builds the analyzers listed in a file.
void setup_analyzers(model_state& m, const char* file);
// The moments of the run's life the analyzers are evaluated at (one bit each).
constexpr int analyzer_every_step = 1;
constexpr int analyzer_event_start = 2;
constexpr int analyzer_event_end = 4;
constexpr int analyzer_run_start = 8;
constexpr int analyzer_run_end = 16;
constexpr int analyzer_error_end = 32;
// Evaluates the analyzers for one of those moments.
void run_analyzers(model_state& m, int event);

// Set-up: the weights of the overland XY boundary points over the cells, after the overland
// boundary types; those of the groundwater points, after the groundwater boundary types.
void build_xy_weights(model_state& m);
void build_gw_xy_weights(model_state& m);
// Opens one gridded output series (type, name + extension, dataset extension, series number and
// dataset name) and one link/node series over flat node values.
void map_series_writer_open(map_series_writer& w, int output_type, const std::string& name, const char* extension,
                            const char* dataset_extension, int series_number, const std::string& dataset_name,
                            model_state& m);
void linknode_series_set_flat(linknode_series_writer& w, int layout_code, const double* values,
                              const double* lake_values, model_state& m);
void linknode_series_open(linknode_series_writer& w, const std::string& base, const char* part1, const char* part2,
                          double scale);

// Set-up: the soil-moisture output locations (IN_THETA_LOCATION) as cell numbers; and, once the
// location lists are read, the cells of the cell depth and discharge outputs.
void read_cell_locations(model_state& m);
void locate_cell_outputs(model_state& m);
// Set-up, once the location lists are read: the sediment point file (OUT_SED_LOC) starts with the
// count of its points and each point's link and node, so that its columns can be told apart.
void write_sediment_location_list(model_state& m);
// The cell lists of the point files that write overland values; each opened with its output.
void read_output_locations(model_state& m);

}  // namespace pluvo
