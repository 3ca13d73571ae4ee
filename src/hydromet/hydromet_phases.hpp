#pragma once
// The phases this process family offers to the driver.

namespace pluvo {

struct model_state;
struct cell_array_batch;

// Takes up the weather and rain cards of the project file (once, as the project file is read).
void set_hydromet_parameters(model_state& m);
// Notes the weather's per-cell arrays (once the cell count is known).
void allocate_hydromet_cell_arrays(model_state& m, cell_array_batch& b);
void init_hmet_stations_and_bands(model_state& m);
// At a run's end: VEG_TRANS_MIN, given for a canopy-snow table, named once when the run passed
// through neither April nor October, the only months in which it acts.
void name_idle_transmission_minimum(const model_state& m);
// True when the clock has reached or passed the start of the next storm in date order (or a QIR
// call asks for its event) and the file has one to give. A storm that begins as the one before
// ends finds that storm's rain over by the start of this step: its rain is ended here.
bool event_precip_due(model_state& m);
// Reads the records of the event that is due (rain is on from here): 1 when an event was read
// (its first record's time is then the precipitation's next time), 0 when none was (the file has
// no event left, or the run stops).
int read_event_precip(model_state& m);
// Once the event is numbered: checks its dates against the weather record and turns its records
// into rates.
void prepare_event_precip(model_state& m);
// As an event closes: the event's interception.
void close_hydromet_event_books(model_state& m);
void update_precipitation(model_state& m);
void apply_rainfall(model_state& m);
// What the hour of weather did, for the scheduler: not due (or stopped), a record read, or the
// data ended (the weather and evapotranspiration clocks then stop and the run ends).
enum class weather_hour { not_due, read, ended };
// Reads the next hour of weather when the weather clock is due.
weather_hour read_weather_hour(model_state& m);
// What the hourly snow step did: whether it stepped, and whether the melt stepping started or stopped.
enum class melt_stepping { unchanged, started, stopped };
struct snow_step_report {
  bool taken = false;
  melt_stepping melt = melt_stepping::unchanged;
};
// The hourly snow step when the snow clock is due.
snow_step_report snow_hour(model_state& m);
// What a melt step did, for the scheduler: whether it stepped, whether the melt is over (its
// clock then waits for the next storm), and whether its water woke the surface and the pipes.
struct melt_step_report {
  bool taken = false;
  bool melt_over = false;
  bool surface_woke = false;
  bool pipes_woke = false;
};
// Between the events of a long-term run: the melt waves drain onto the ground when the melt clock is due.
melt_step_report release_melt(model_state& m);

// At an event's start: the interception counts from here, and the event's rain from its first record.
void open_hydromet_event_books(model_state& m);
// At an event's start: the snow and the melt water not yet on the ground, for the event's balance
// (the pack's liquid water is part of its water equivalent already; the lakes' cells hold none).
void open_snow_event_books(model_state& m);
// Water standing on the ground as an event opens (m3) counts as its first rain.
void count_standing_water_as_rain(model_state& m, double volume);

// Set-up of a continuous run: the snowpack starts empty, or with the initial water equivalent
// read with the maps.
void reset_snowpack(model_state& m);

// Reads the next event of the precipitation file (raingage_fp): 1 an event was read
// (its first record's date in precip_dates[1], its kind in precip_kind), 0 end of file,
// -1 unexpected end of file.
int read_precip_event(model_state& m);
// Reads one hydrometeorological record; call mode 1 scans the file: the first record's
// date goes to hmet_year .. hmet_hour, the last one's to hmet_last_year .. hmet_last_hour.
int read_hmet_data(model_state& m, int call_mode);
// Reads the orographic station file's header (its base and gauge elevations) and turns the
// orographic lapse rate on; false, with the run stopped, when the header cannot be used.
bool read_orographic_header(model_state& m);

// The orographic station's lines go with the weather records one for one: line k must hold the
// hour of record k. False, with the run stopped naming the line and both hours, when one does not;
// the file is left where its header ends.
bool orographic_lines_follow_the_weather(model_state& m);
// Set-up readers called by the input-grid driver.
void read_nwsrfs_elevation_bands(model_state& m);
// The albedo under the snow starts as the bare ground's the albedo map gave, as soon as the soil
// has read it (the soil's own profile may lay its table's albedo over the map's after).
void start_albedo_from_map(model_state& m);
void set_hmet_gage_parameters(model_state& m);

// Set-up from the weather input files: the initial snowpack (INIT_SWE_DEPTH, a continuous run
// only), before the overland hotstart.
void read_initial_snow_state(model_state& m);

}  // namespace pluvo
