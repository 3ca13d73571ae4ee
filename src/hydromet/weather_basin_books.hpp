#pragma once
// The weather's entry into the whole-system balance: the rain, the snow and melt water, the
// sublimation.
#include "record/basin_books.hpp"

namespace pluvo {

extern const basin_books_entry weather_basin_books;

}  // namespace pluvo
