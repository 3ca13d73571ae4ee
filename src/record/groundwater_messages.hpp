#pragma once
// Words of the aquifer's that both its step (on the console) and the run summary print.

namespace pluvo {

// A well its cell's aquifer could not serve, by its row and column.
inline constexpr const char* gw_limited_well_text =
    "The well in row %d, column %d asks for more than its cell's aquifer holds; it pumps what the cell holds, and "
    "the books count that.\n";

}  // namespace pluvo
