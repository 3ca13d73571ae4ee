#pragma once
// Water of the channel lakes: what each lake holds and the run's lake water books. The lake
// network (lake links, search order, rating tables) stays with the channel fields.
#include <vector>

namespace pluvo {

struct lake_state {
  // Per lake 1..nlakes (nlakes + 2 elements).
  std::vector<double> lake_volume;            // m3
  std::vector<double> prevlake_volume;        // m3 at the previous step
  std::vector<double> lake_volume_last_chan;  // m3 at the last channel step
  std::vector<double> lake_elev;              // m
  std::vector<double> lake_area;              // m2
  std::vector<double> cumulative_lake_evap;   // m3
  std::vector<double> lake_in_dv;             // m3 into each lake since the overland phase last booked it
  std::vector<double> lake_out_dv;            // m3 out of each lake since then
  // The aquifer's share of lake_in_dv and lake_out_dv (the seepage through the lake's bed): the
  // aquifer's own lines book it, so the lake's lines with the land leave it out.
  std::vector<double> lake_gw_in_dv;
  std::vector<double> lake_gw_out_dv;
  std::vector<double> lake_flooded_volume;    // m3 taken from the cells the lake flooded
  // m3 into the lakes in the run: rain, land, links, low spots and the aquifer. It holds the rain
  // too (precip_to_lake_total is the rain's share of it), so the lake balance takes it whole.
  double lake_inflow_total = 0.0;
  double precip_to_lake_volume = 0.0;  // m3 of rain on the lakes, event
  double lake_initial_volume = 0.0;    // m3 the lakes held as the event began
  double precip_to_lake_total = 0.0;   // m3 of rain on the lakes, run
};

}  // namespace pluvo
