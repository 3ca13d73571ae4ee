#pragma once
// The channels' entry into the whole-system balance: the streams' water, their point inputs and the
// outlet.
#include "record/basin_books.hpp"

namespace pluvo {

extern const basin_books_entry channel_basin_books;

}  // namespace pluvo
