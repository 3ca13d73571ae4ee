#pragma once
// The soil's entry into the whole-system balance: its water and what it evaporated and let down.
#include "record/basin_books.hpp"

namespace pluvo {

extern const basin_books_entry soil_basin_books;

}  // namespace pluvo
