#include "run/driver.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "channel/channel_phases.hpp"
#include "common/alloc.hpp"
#include "common/checked_file.hpp"
#include "common/console.hpp"
#include "common/file_identities.hpp"
#include "common/error_state.hpp"
#include "common/file_plan.hpp"
#include "common/parallel_fill.hpp"
#include "common/process.hpp"
#include "common/pumps.hpp"
#include "common/replace_params.hpp"
#include "common/run_context.hpp"
#include "common/elevation_series.hpp"
#include "common/time_series.hpp"
#include "groundwater/groundwater_phases.hpp"
#include "hydromet/hydromet_phases.hpp"
#include "hydromet/precip_file.hpp"
#include "input/input_phases.hpp"
#include "input/mapping_tables.hpp"
#include "input/project_cards.hpp"
#include "output/basin_water.hpp"
#include "output/family_outputs.hpp"
#include "output/output_phases.hpp"
#include "overland/overland_phases.hpp"
#include "quality/quality_phases.hpp"
#include "run/basin_stores.hpp"
#include "run/carried_stores.hpp"
#include "record/model_state.hpp"
#include "run/event_cycle.hpp"
#include "run/hotstart_state.hpp"
#include "run/run_phases.hpp"
#include "soil/soil_phases.hpp"

namespace pluvo {

namespace {

phase_observer observer;

struct phase_entry {
  const char* name;
  void (*run)(model_state&);
};

// The order of one time step.
const phase_entry loop_phases[] = {
    {"advance_clock", advance_clock},
    {"open_due_event", open_due_event},
    {"begin_event", begin_event},
    {"update_precipitation", update_precipitation},
    {"apply_rainfall", apply_rainfall},
    {"apply_cell_inflows", apply_cell_inflows},
    {"compute_infiltration", compute_infiltration},
    {"update_hydrometeorology", update_hydrometeorology},
    {"hourly_et_and_soil_moisture", hourly_et_and_soil_moisture},
    {"update_soil_temperature", update_soil_temperature},
    {"long_term_snow_step", long_term_snow_step},
    {"release_melt_and_wake", release_melt_and_wake},
    {"update_soil_moisture", update_soil_moisture},
    {"sacramento_step", sacramento_step},
    {"conceptual_gw_step", conceptual_gw_step},
    {"step_soil_water_quality", step_soil_water_quality},
    {"apply_overland_sources_sinks", apply_overland_sources_sinks},
    {"bmp_step", bmp_step},
    {"route_overland_step", route_overland_step},
    {"drain_network_step", drain_network_step},
    {"superlink_step", superlink_step},
    {"check_sediment_contaminant_sources", check_sediment_contaminant_sources},
    {"step_overland_water_quality", step_overland_water_quality},
    {"total_cell_contaminant_mass", total_cell_contaminant_mass},
    {"groundwater_step", groundwater_step},
    {"update_overland_lake_extent", update_overland_lake_extent},
    {"route_channels_step", route_channels_step},
    {"read_chan_point_input_step", read_chan_point_input_step},
    {"track_peak_discharge", track_peak_discharge},
    {"step_channel_sediment_contam", step_channel_sediment_contam},
    {"step_channel_contaminant_sources", step_channel_contaminant_sources},
    {"step_channel_lake_water_quality", step_channel_lake_water_quality},
    {"print_progress", print_progress},
    {"check_event_end", check_event_end},
    {"open_dry_spell_books", open_dry_spell_books},
    {"compute_nutrient_totals", compute_nutrient_totals},
    {"write_time_series", write_time_series},
    {"write_map_outputs", write_map_outputs},
};

void notify(const char* phase, int value, model_state& m) {
  if (observer) observer(phase, value, m);
}

void call(const phase_entry& p, model_state& m) {
  notify(p.name, 0, m);
  p.run(m);
}

void analyzers(model_state& m, int event) {
  notify("run_analyzers", event, m);
  run_analyzers(m, event);
}

// Reports a pending code; true when the run must end.
bool check() {
  if (error_state.error_code > 0) report_error(error_state);
  return error_state.error_terminate != 0;
}

bool is_toolbox_mode(const char* mode_text) {
  if (!mode_text) return false;
  for (const char* t : {"-slm", "-ms", "-tr", "-mlsl"})
    if (std::strcmp(mode_text, t) == 0) return true;
  return false;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What happens after the set-up: the time loop and its ends.
enum class run_end { clean_up, error_end };

// A set-up asked for alone looks past what the option checks refuse (noting a process not
// offered), so that the readers of the inputs still run.
void set_aside_option_checks(set_up_only* only) {
  if (!only) return;
  only->refused = error_state.error_code == unoffered_error_code;
  error_state = error_state_record();
}

// Set-up steps up to "Running....". Returns false when the run must go to clean-up; a set-up
// asked for alone stops after the input grids.
bool set_up(model_state& m, const char* project_file, std::chrono::steady_clock::time_point start,
            run_end& end, set_up_only* only) {
  end = run_end::clean_up;
  notify("read_run_parameters", 0, m);
  read_run_parameters(project_file, m);
  if (check()) return false;

  const phase_entry checked_steps[] = {
      {"check_output_folders", check_output_folders},
      {"plan_project_files", plan_project_files},
      {"validate_project_options", validate_project_options},
      {"open_project_files", open_project_files},
  };
  for (const auto& p : checked_steps) {
    call(p, m);
    if (p.run == validate_project_options) set_aside_option_checks(only);
    if (check()) return false;
  }
  notify("print_startup_information", 0, m);
  print_startup_information(m, project_file);
  call({"check_time_options", check_time_options}, m);
  if (check()) return false;

  const phase_entry before_contaminants[] = {
      {"init_input_grids", init_input_grids},
      {"open_dataset_outputs", open_dataset_outputs},
      {"write_linknode_headers", write_linknode_headers},
  };
  for (const auto& p : before_contaminants) {
    call(p, m);
    if (check()) return false;
    if (only && p.run == init_input_grids) {
      if (only->inspect) only->inspect(m);
      return false;
    }
  }
  // OV_CON_MAP's dataset holds no step of its own: its maps are the contaminants' own files.
  if (m.all_contam_output || m.ov_con_map_flag) {
    if (m.overland_transport_on) call({"name_contaminant_map_outputs", name_contaminant_map_outputs}, m);
    if (m.chan_con_trans_on) call({"name_contaminant_chan_outputs", name_contaminant_chan_outputs}, m);
    if (check()) return false;
  }
  const phase_entry grid_and_state[] = {
      {"build_cell_connectivity", build_cell_connectivity},
      {"compute_face_slopes", compute_face_slopes},
      {"compute_centered_slopes", compute_centered_slopes},
      {"init_hmet_stations_and_bands", init_hmet_stations_and_bands},
      {"scan_precip_events", scan_precip_events},
      {"init_soil_water_state", init_soil_water_state},
  };
  for (const auto& p : grid_and_state) {
    call(p, m);
    if (check()) return false;
  }
  const phase_entry routing[] = {
      {"setup_xy_outputs", setup_xy_outputs},
      {"init_channel_routing", init_channel_routing},
  };
  for (const auto& p : routing) {
    call(p, m);
    if (check()) return false;
  }
  notify("alloc_external_results", 0, m);
  alloc_external_results(m);
  call({"read_omba_exchange_at_start", read_omba_exchange_at_start}, m);
  if (check()) return false;
  call({"compute_initial_overland_volume", compute_initial_overland_volume}, m);
  call({"init_overland_nutrient_state", init_overland_nutrient_state}, m);
  call({"take_up_late_hotstart_stores", take_up_late_hotstart_stores}, m);
  if (check()) return false;
  call({"init_simulation_clock", init_simulation_clock}, m);
  if (check()) return false;
  // The sewer network starts with the film of water its solve keeps in every pipe.
  fill_superlink_network_at_start(m);
  // Every store holds its starting water now: the whole-system balance counts from here.
  read_basin_stores(m);
  mark_basin_start(m);
  // Relative series count from the start of the simulation clock, whatever the precipitation kind.
  shift_relative_time_series(m.cur_julian);

  if (m.analyzers_flag) {
    notify("setup_analyzers", 0, m);
    setup_analyzers(m, m.analyzers_file.c_str());
  }
  analyzers(m, analyzer_run_start);
  clear_earlier_numbered_maps(m);
  const double init_time = seconds_since(start);
  run_context& context = current_run_context();
  if (context.replace_pairs_active) print_replacement_values_run(context, m.summary_fp, m.silent_mode);
  const bool console = console_on(m);
  if (console) std::printf("total time to init(s): %8.1lf\n", init_time);
  if (error_state.error_code != 0) {
    end = run_end::error_end;
    return false;
  }
  if (console) std::printf("Running....\n");
  if (m.summary_fp.is_open()) std::fputs("Running.... \n\n", m.summary_fp.stream);
  return true;
}

// The time loop; returns how the run ends.
run_end time_loop(model_state& m) {
  // A continuation of a run that had already ended takes no step; one with its last step left takes it.
  for (bool over = run_ended_before_step(m); !over;) {
    for (const auto& p : loop_phases) {
      call(p, m);
      if (check()) return run_end::clean_up;
    }
    analyzers(m, analyzer_every_step);
    over = run_over(m);
    if (!over && error_state.error_code != 0) return run_end::error_end;
  }
  if (error_state.error_code != 0) return run_end::error_end;
  name_idle_transmission_minimum(m);
  // The checkpoint holds the state of the last step's end, before the summary closes the books.
  write_hotstart_companions(m);
  call({"write_run_summary", close_run}, m);
  if (check()) return run_end::clean_up;
  analyzers(m, analyzer_run_end);
  return run_end::clean_up;
}

}  // namespace

void start_run() {
  error_state = error_state_record();
  // A run's log is its own summary, opened during its set-up.
  error_log_file = nullptr;
  file_plan_start_run();
  forget_console_warnings();
  free_time_series();
  free_elevation_series();
  channel_pump_list.clear();
  time_series_index_loaded = 0;
  event_cards_found = 0;
}

void set_phase_observer(phase_observer o) { observer = std::move(o); }

void alloc_external_results(model_state& m) {
  if (!m.optimize_on) return;
  if (!m.external_results) m.external_results = &m.own_results;
  calibration_results& r = *m.external_results;
  // A place for every storm of the rain file, by its number: an event run may run any one.
  const int32_t storms = int32_t(m.event_file_offsets.size()) - 1;
  r.num_events = storms > m.event_count ? storms : m.event_count;
  r.storms_run.clear();
  r.num_columns = (m.optimize_sed ? m.sed_hydrograph_point_count : m.hydrograph_link_count) + 1;
  const size_t per_event = size_t(r.num_events) * size_t(r.num_columns) + 2;
  // Zeroed, so an event that never closes reads 0 rather than garbage.
  r.event_peaks.assign(per_event, 0.0);
  r.event_volumes.assign(per_event, 0.0);
  r.point_peaks.assign(size_t(r.num_columns) + 1, 0.0);
  r.point_volumes.assign(size_t(r.num_columns) + 1, 0.0);
}

namespace {

// One run, whole or its set-up alone.
int run(const char* project_file, calibration_results* results, const char* mode_text, run_context& context,
        set_up_only* only) {
  // Every reader of the run finds its pairs and prefix here, the clean-up included.
  const run_context_binding bound(context);
  const file_identities_kept identities;
  start_run();
  const auto start = std::chrono::steady_clock::now();
  // The record is large; it lives on the heap for the one run, on zeroed storage whose pages are
  // made present in one call rather than faulted one by one.
  auto storage = std::make_unique_for_overwrite<unsigned char[]>(sizeof(model_state));
  prepare_fresh_pages(storage.get(), sizeof(model_state));
  std::memset(storage.get(), 0, sizeof(model_state));
  std::unique_ptr<model_state, void (*)(model_state*)> record(
      construct_model_state(storage.get()), [](model_state* p) { p->~model_state(); });
  model_state& m = *record;
  hand_basin_book_owners(m);

  m.silent_mode = is_toolbox_mode(mode_text) ? 1 : 0;
  const int silent = m.silent_mode;
  if (results) {
    m.optimize_on = 1;
    m.external_results = results;
  }

  run_end end = run_end::clean_up;
  const bool started = set_up(m, project_file, start, end, only);
  context.refused_on_shared_input =
      !started && (error_state.error_code != 0 || error_state.error_terminate) && context.replace_count == 0 &&
      !context.value_line_refused;
  if (started) end = time_loop(m);
  if (end == run_end::error_end) analyzers(m, analyzer_error_end);
  if (end == run_end::error_end || error_state.error_terminate) run_stopped_on_error = true;

  // Clean-up, reached from every exit.
  time_series_index_loaded = 0;
  close_coupling_files(m);
  finish_linknode_headers(m);
  close_output_files(m);
  std::fflush(stdout);
  std::fflush(stderr);
  keep_freed_heap();
  free_model_state(&m);
  record.reset();

  const double run_time = seconds_since(start);
  checked_file timing;
  // A run that never started has no run time to keep: it leaves no timing file behind.
  if (started && open_family_output(timing, "out_time.out", 'a'))
    write_family_output(timing, "total time (s): %8.2lf\n", run_time);
  // A set-up asked for alone has no run time to tell.
  if (silent != 1 && !only && !quiet_console) {
    if (thread_count < 2)
      std::printf("Run time: %6.2lf(s) \n", run_time);
    else
      std::printf("%d: Run time: %6.2lf(s) \n", process_index, run_time);
    std::fflush(stdout);
  }
  close_family_output(timing);
  // A result file that could not be written whole, found as the files closed, fails the run too.
  if (error_state.error_terminate) run_stopped_on_error = true;
  // What this run read is no input of the files a driver writes between runs.
  file_plan_start_run();
  return error_state.error_code;
}

}  // namespace

int run_pluvo(const char* project_file, calibration_results* results, const char* mode_text) {
  run_context context;
  return run(project_file, results, mode_text, context, nullptr);
}

int run_pluvo(const char* project_file, calibration_results* results, const char* mode_text, run_context& context) {
  return run(project_file, results, mode_text, context, nullptr);
}

int run_set_up_only(const char* project_file, set_up_only& request) {
  run_context context;
  return run(project_file, nullptr, nullptr, context, &request);
}

}  // namespace pluvo
