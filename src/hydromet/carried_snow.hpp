#pragma once
// The hydromet family's calls for a run that takes up a hotstart's snow and weather.

namespace pluvo {

struct model_state;

// Opens the snow books with the snowpack and its melt water as taken up.
void book_carried_snow(model_state& m);

// A hotstart gave the snow albedo: the first weather hour keeps it.
void keep_carried_albedo(model_state& m, bool carried);

}  // namespace pluvo
