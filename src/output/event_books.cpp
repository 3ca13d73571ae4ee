// An event's balance of the surface waters: what they held at its start and what came in against
// what they hold at its end and what went out, from the families' event terms.
#include "output/end_event.hpp"
#include "output/report_lines.hpp"
#include "output/term_walk.hpp"
#include "record/model_state.hpp"

namespace pluvo {

namespace {

using E = event_terms;

// Every event term, in the order the balance adds them; each goes where its family declared it.
constexpr walk_step<E> event_order[] = {
    {&E::rain_to_lakes}, {&E::rain_to_surface}, {&E::exfiltration}, {&E::channels_at_start},
    {&E::surface_at_start}, {&E::aquifer_to_streams}, {&E::aquifer_to_lakes}, {&E::lakes_at_start},
    {&E::snow_at_start}, {&E::melt}, {&E::surface_sources}, {&E::head_boundary_gain}, {&E::lake_sources},
    {&E::stream_sources}, {&E::discharge_boundary_gain}, {&E::pipes_to_streams}, {&E::pipes_to_surface},
    {&E::drains_to_streams}, {&E::drains_to_surface}, {&E::subsurface_at_start}, {&E::cleanup},
    {&E::bmp_to_surface},
    {&E::infiltration}, {&E::surface_at_end}, {&E::channels_at_end}, {&E::discharge}, {&E::surface_evaporation},
    {&E::snow_at_end}, {&E::melt_at_end}, {&E::lakes_at_end}, {&E::streams_to_aquifer}, {&E::lakes_to_aquifer},
    {&E::head_boundary_loss}, {&E::slope_boundary_loss}, {&E::lake_sinks}, {&E::stream_sinks},
    {&E::lake_evaporation}, {&E::discharge_boundary_loss}, {&E::surface_to_pipes}, {&E::surface_to_drains},
    {&E::subsurface_at_end}, {&E::kept_in_zones}, {&E::zones_outflow}, {&E::direct_evaporation}, {&E::bmp_out},
    {&E::calibration_taken}, {&E::sublimation},
};

// The run's surface books, in the order the run's balance adds them: the stores the run began
// with, what entered, what left and the stores it ended with.
constexpr walk_step<E> run_surface_order[] = {
    {&E::channels_at_start}, {&E::surface_at_start}, {&E::lakes_at_start}, {&E::overland_lakes_at_start},
    {&E::snow_at_start}, {&E::subsurface_at_start},
    {&E::rain_to_surface}, {&E::rain_to_lakes}, {&E::aquifer_to_streams}, {&E::aquifer_to_lakes}, {&E::exfiltration},
    {&E::surface_sources}, {&E::stream_sources}, {&E::lake_sources}, {&E::pipes_to_streams}, {&E::pipes_to_surface},
    {&E::discharge_boundary_gain}, {&E::head_boundary_gain}, {&E::bmp_to_surface}, {&E::cleanup},
    {&E::drains_to_streams}, {&E::drains_to_surface}, {&E::melt},
    {&E::streams_to_aquifer}, {&E::lakes_to_aquifer}, {&E::direct_evaporation}, {&E::surface_evaporation},
    {&E::discharge}, {&E::infiltration}, {&E::slope_boundary_loss}, {&E::head_boundary_loss},
    {&E::discharge_boundary_loss}, {&E::lake_evaporation}, {&E::surface_to_pipes}, {&E::surface_to_drains},
    {&E::stream_sinks}, {&E::lake_sinks}, {&E::bmp_out}, {&E::calibration_taken}, {&E::sublimation}, {&E::kept_in_zones}, {&E::zones_outflow},
    {&E::snow_at_end}, {&E::channels_at_end}, {&E::melt_at_end}, {&E::surface_at_end}, {&E::lakes_at_end},
    {&E::subsurface_at_end},
};

basin_water run_surface_part(const model_state& m, surface_part part) {
  event_terms t;
  for (const basin_books_entry* owner : m.basin_owners)
    if (owner->add_run_surface) owner->add_run_surface(m, part, t);
  return walk_terms<E>(m.basin_owners, &basin_books_entry::event_roles, run_surface_order, t);
}

basin_water event_water(const model_state& m) {
  event_terms t;
  for (const basin_books_entry* owner : m.basin_owners)
    if (owner->add_event) owner->add_event(m, t);
  return walk_terms<E>(m.basin_owners, &basin_books_entry::event_roles, event_order, t);
}

// The event's error as a share of what came in. An event into which nothing came has no share
// to take: where nothing left either nothing moved and nothing was lost; water that left all the
// same was made, all of it, so the share is taken of what left.
double event_error(double in, double out) {
  if (in > 1e-16) return (in - out) / in;
  return out > 1e-16 ? (in - out) / out : 0.0;
}

}  // namespace

void close_event_balance(model_state& m) {
  const basin_water b = event_water(m);
  m.event_input_volume = b.in;
  m.event_output_volume = b.out;
  m.event_balance_error = event_error(b.in, b.out);
}

double run_surface_error_pct(const model_state& m) {
  const basin_water passed = run_surface_part(m, surface_part::passed);
  if (!(passed.in > 0.0)) return 0.0;
  const double opened = run_surface_part(m, surface_part::opened).in;
  const double closed = run_surface_part(m, surface_part::closed).out;
  return balance_percent((opened + passed.in) - (closed + passed.out), closed + passed.in);
}

}  // namespace pluvo
