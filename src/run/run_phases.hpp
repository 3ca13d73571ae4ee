#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;

// Reads the project file; the run and each family then take up their working settings from its
// cards.
void read_run_parameters(const char* project_file, model_state& m);
// The per-cell arrays of the grid and of every family the options switch on, once the cell count
// is known; then the cell lists of the point outputs.
void allocate_cell_arrays(model_state& m);
void validate_project_options(model_state& m);
void check_time_options(model_state& m);
void scan_precip_events(model_state& m);
void init_soil_water_state(model_state& m);
void compute_initial_overland_volume(model_state& m);
void init_simulation_clock(model_state& m);
// The clock at the project's START_DATE and START_TIME.
void set_clock_to_start_date(model_state& m);
void advance_clock(model_state& m);
// The clocked phases: the family's step when its clock is due, then its clock moves on (and,
// between the events of a long-term run, may sleep until the next event).
void compute_infiltration(model_state& m);
void route_overland_step(model_state& m);
void hourly_et_and_soil_moisture(model_state& m);
void update_soil_moisture(model_state& m);
void sacramento_step(model_state& m);
void conceptual_gw_step(model_state& m);
void bmp_step(model_state& m);
void total_cell_contaminant_mass(model_state& m);
void update_soil_temperature(model_state& m);
void long_term_snow_step(model_state& m);
void update_hydrometeorology(model_state& m);
void apply_cell_inflows(model_state& m);
void groundwater_step(model_state& m);
void release_melt_and_wake(model_state& m);
void superlink_step(model_state& m);
void drain_network_step(model_state& m);
void route_channels_step(model_state& m);
void read_chan_point_input_step(model_state& m);
void read_omba_exchange_at_start(model_state& m);
void step_soil_water_quality(model_state& m);
void begin_event(model_state& m);
// The books of the event just opened are opened: at once for a storm the clock reached only
// after its start (between two steps, or as the storm before it ended).
void open_event_books(model_state& m);
void track_peak_discharge(model_state& m);
void print_progress(model_state& m);
void check_event_end(model_state& m);
// An event whose rain is due opens (one still open closes first, with its own summary) and its
// precipitation is read.
void open_due_event(model_state& m);
// A closing event's books: each family's event books, then its summary and calibration figures.
// Only the event cycle's closing calls it.
void end_event(model_state& m);
// The run closes: the families' run books, then the run's summary and end-of-run files.
void close_run(model_state& m);
// After an event has closed its books: the sediment and constituent books of the dry spell open.
void open_dry_spell_books(model_state& m);
// At the end of the set-up of a long-term run: the books of the time before the first event open.
void open_books_before_first_event(model_state& m);
// Set-up of the soil: the property maps, with the soil family's tables (and the permafrost
// layer links) in their places.
void read_soil_inputs(model_state& m);
// Set-up of the aquifer: its cell types, the XY boundary points over them, then its other inputs.
void read_aquifer_inputs(model_state& m);

}  // namespace pluvo
