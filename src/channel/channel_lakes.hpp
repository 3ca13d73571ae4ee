#pragma once
// Channel lakes over the grid: the rating-curve lookup. The hourly open-water evaporation is a
// service of channel_services.hpp.
#include <vector>

#include "channel/channel_services.hpp"

namespace pluvo {

// The ordinate of the lake's rating table (rows 1..rows of xs and ys) at x by linear
// interpolation. Outside the table it names the lake and gives the first or last ordinate.
double lake_rating_curve(int lake, double x, int rows, const std::vector<double>& xs, const std::vector<double>& ys);

// Level of lake k at the volume it holds now, between two updates of its extent: from its rating
// curve, else risen or fallen from its last level over its present area. Its outlet follows this
// level within a channel step. added: a volume (m3) taken as already in the lake.
double lake_level_now(const model_state& ch, int k, double added = 0.0);

}  // namespace pluvo
