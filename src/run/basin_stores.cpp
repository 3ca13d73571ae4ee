// The summary sits below the process families, so the run hands it each family's entry into the
// balance and asks each family to note its store.
#include "run/basin_stores.hpp"

#include "channel/channel_basin_books.hpp"
#include "channel/channel_services.hpp"
#include "groundwater/aquifer_basin_books.hpp"
#include "groundwater/carried_aquifer.hpp"
#include "hydromet/weather_basin_books.hpp"
#include "output/basin_water.hpp"
#include "overland/surface_basin_books.hpp"
#include "record/model_state.hpp"
#include "soil/richards_columns.hpp"
#include "soil/soil_basin_books.hpp"

namespace pluvo {

namespace {

// Every family that holds the basin's water or passes it across its edge; each fills only its
// own terms, so their order is no part of the figures.
constexpr const basin_books_entry* basin_owners[] = {
    &weather_basin_books, &surface_basin_books, &soil_basin_books, &channel_basin_books, &aquifer_basin_books,
};

}  // namespace

void hand_basin_book_owners(model_state& m) { take_basin_book_owners(m, basin_owners); }

void read_basin_stores(model_state& m) {
  note_channel_water_for_balance(m);
  note_column_water_for_balance(m);
  note_aquifer_water_for_balance(m);
}

}  // namespace pluvo
