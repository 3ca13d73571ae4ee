#pragma once
// The aquifer's entry into the whole-system balance: its water, the pipes', and what crosses its
// bounds.
#include "record/basin_books.hpp"

namespace pluvo {

extern const basin_books_entry aquifer_basin_books;

}  // namespace pluvo
