#pragma once
// Words of the aquifer's that both its step (on the console) and the run summary print.

namespace pluvo {

// A well its cell's aquifer could not serve, by its row and column.
inline constexpr const char* gw_limited_well_text =
    "The well in row %d, column %d asks for more than its cell's aquifer holds; it pumps what the cell holds, and "
    "the books count that.\n";

// A flux boundary cell (type 6) whose draw its cell's aquifer could not give, by its row and column.
inline constexpr const char* gw_limited_flux_cell_text =
    "The flux boundary in row %d, column %d draws more than its cell's aquifer holds; it draws what the cell holds, "
    "and the books count that.\n";

// The words for the first cell whose draw was limited: a well's, or a flux boundary's.
inline constexpr const char* gw_limited_draw_text(bool wells) {
  return wells ? gw_limited_well_text : gw_limited_flux_cell_text;
}

}  // namespace pluvo
