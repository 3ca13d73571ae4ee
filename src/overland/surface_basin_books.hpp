#pragma once
// The surface's entry into the whole-system balance: the ponded water and the lakes' water, with
// what crosses its boundaries.
#include "record/basin_books.hpp"

namespace pluvo {

extern const basin_books_entry surface_basin_books;

// The water on the land now (m3): each cell's depth over its open share, an overland lake's water
// in its cells' place, the channel lakes' cells passed over.
double surface_water_now(const model_state& m);

}  // namespace pluvo
