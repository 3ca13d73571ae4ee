#pragma once
// The one balance formula: the families' terms added, in a fixed order, to the stores, the inflow
// or the outflow, as each term's family declared it. It names no family's field and asks no
// configuration: a term a family leaves at 0 adds nothing, bit for bit.
#include <span>

#include "output/basin_water.hpp"
#include "record/basin_books.hpp"

namespace pluvo {

// One step of a walk: a term, less the term booked against it where two families book one
// passage (the soil's drainage, of which the aquifer took its recharge).
template <class Terms>
struct walk_step {
  double Terms::*term;
  double Terms::*less = nullptr;
};

// The role the families declared for a term (in the list `roles` of their entries); a term no
// family declares counts nowhere.
template <class Terms>
const term_role<Terms>* declared_role(basin_book_owners owners,
                                      std::span<const term_role<Terms>> basin_books_entry::*roles,
                                      double Terms::*term) {
  for (const basin_books_entry* owner : owners)
    for (const term_role<Terms>& r : owner->*roles)
      if (r.term == term) return &r;
  return nullptr;
}

template <class Terms>
basin_water walk_terms(basin_book_owners owners, std::span<const term_role<Terms>> basin_books_entry::*roles,
                       std::span<const walk_step<Terms>> order, const Terms& t) {
  basin_water b;
  for (const walk_step<Terms>& step : order) {
    const term_role<Terms>* r = declared_role(owners, roles, step.term);
    if (!r) continue;
    const double v = step.less ? t.*step.term - t.*step.less : t.*step.term;
    switch (r->role) {
      case basin_role::held: b.stored += v; break;
      case basin_role::held_less: b.stored -= v; break;
      case basin_role::entered: b.in += v; break;
      case basin_role::left: b.out += v; break;
      case basin_role::left_less: b.out -= v; break;
    }
  }
  return b;
}

}  // namespace pluvo
