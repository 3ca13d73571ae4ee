#pragma once
// An event's books: the surface waters' (the cells, the channels, the lakes, the snow) water at the
// event's start and end and what passed their edge in it (m3). Each family fills its own terms;
// those at the start and what came in enter the event's books, those at the end and what went out
// leave them.

namespace pluvo {

// The run's books of the same surface waters are these terms over the whole run, each family
// filling one part at a time: the stores the run began with, those it ended with, or what passed
// their edge.
enum class surface_part { opened, closed, passed };

struct event_terms {
  // Entered.
  double rain_to_lakes = 0.0;
  double rain_to_surface = 0.0;
  double exfiltration = 0.0;            // the soil gave back to the surface
  double channels_at_start = 0.0;
  double surface_at_start = 0.0;
  double aquifer_to_streams = 0.0;
  double aquifer_to_lakes = 0.0;
  double lakes_at_start = 0.0;
  double overland_lakes_at_start = 0.0;  // the run's: the surface's starting water leaves their cells out
  double snow_at_start = 0.0;
  double melt = 0.0;
  double surface_sources = 0.0;         // overland point sources
  double head_boundary_gain = 0.0;
  double lake_sources = 0.0;
  double stream_sources = 0.0;
  double discharge_boundary_gain = 0.0;
  double pipes_to_streams = 0.0;        // the sewer network's
  double pipes_to_surface = 0.0;
  double drains_to_streams = 0.0;       // the tile drains'
  double drains_to_surface = 0.0;
  double subsurface_at_start = 0.0;     // the Sacramento zones' water
  double cleanup = 0.0;                 // ponded water the overland schemes put back below 0
  double bmp_to_surface = 0.0;

  // Left.
  double infiltration = 0.0;
  double surface_at_end = 0.0;
  double channels_at_end = 0.0;
  double discharge = 0.0;               // through the outlet
  double surface_evaporation = 0.0;     // the event's evaporation where the surface pays it
  double snow_at_end = 0.0;
  double melt_at_end = 0.0;
  double lakes_at_end = 0.0;
  double streams_to_aquifer = 0.0;
  double lakes_to_aquifer = 0.0;
  double head_boundary_loss = 0.0;
  double slope_boundary_loss = 0.0;
  double lake_sinks = 0.0;
  double stream_sinks = 0.0;
  double lake_evaporation = 0.0;
  double discharge_boundary_loss = 0.0;
  double surface_to_pipes = 0.0;
  double surface_to_drains = 0.0;
  double subsurface_at_end = 0.0;
  double kept_in_zones = 0.0;           // the infiltrated water the zones keep (counts less)
  double zones_outflow = 0.0;           // where no channels take it
  double direct_evaporation = 0.0;      // ponded water the soil step evaporated, where the soil pays it
  double bmp_out = 0.0;                 // the BMPs' rain and intake
  double calibration_taken = 0.0;       // rain and melt a snow calibration takes off the cells
  double sublimation = 0.0;             // snow the canopies sublimate
};

}  // namespace pluvo
