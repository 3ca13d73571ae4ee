// The whole-system balance walks the families' terms: every term a family fills is declared by it
// as stored, entered or left, and counts once, where it was declared, and nowhere else.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "output/basin_water.hpp"
#include "record/model_state.hpp"
#include "run/basin_stores.hpp"

namespace {

constexpr size_t term_count = sizeof(pluvo::basin_terms) / sizeof(double);
using figures = std::array<double, term_count>;

// The place of a term among its record's terms.
template <class Terms>
size_t place_of(double Terms::*term) {
  constexpr size_t n = sizeof(Terms) / sizeof(double);
  Terms t;
  t.*term = 1.0;
  const auto f = std::bit_cast<std::array<double, n>>(t);
  for (size_t k = 0; k < n; ++k)
    if (f[k] != 0.0) return k;
  return n;
}

pluvo::basin_water walk_one(const pluvo::model_state& m, size_t place, double value) {
  figures f{};
  f[place] = value;
  return pluvo::basin_water_of(m, std::bit_cast<pluvo::basin_terms>(f));
}

}  // namespace

// Each term one unit alone moves exactly the sum its family named, by one unit, with the sign of
// its role; a term two families fill (the outlet's discharge, the surface's or the channels') is
// named alike by both; and every term but the error's sense is named by some family, so that no
// family's water is left out of the books by a formula that forgot it.
TEST(BalanceTerms, EveryTermCountsOnceWhereItsFamilyDeclaredIt) {
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::hand_basin_book_owners(*m);
  std::array<int, term_count> declared{};
  std::array<pluvo::basin_role, term_count> role{};
  for (const pluvo::basin_books_entry* owner : m->basin_owners)
    for (const pluvo::basin_term_role& r : owner->roles) {
      const size_t k = place_of(r.term);
      ASSERT_LT(k, term_count);
      if (declared[k]++ > 0) {
        EXPECT_EQ(int(role[k]), int(r.role)) << "term " << k;
      }
      role[k] = r.role;
    }
  const size_t sense = place_of(&pluvo::basin_terms::reports_water_made);
  for (size_t k = 0; k < term_count; ++k) {
    SCOPED_TRACE(k);
    if (k == sense) {
      EXPECT_EQ(declared[k], 0);
      continue;
    }
    ASSERT_GT(declared[k], 0) << "no family declares term " << k;
    const pluvo::basin_water b = walk_one(*m, k, 1.0);
    const double held = role[k] == pluvo::basin_role::held ? 1.0 : role[k] == pluvo::basin_role::held_less ? -1.0 : 0.0;
    const double in = role[k] == pluvo::basin_role::entered ? 1.0 : 0.0;
    const double out = role[k] == pluvo::basin_role::left ? 1.0 : role[k] == pluvo::basin_role::left_less ? -1.0 : 0.0;
    EXPECT_EQ(b.stored, held);
    EXPECT_EQ(b.in, in);
    EXPECT_EQ(b.out, out);
  }
}

// With the Sacramento zones' sense declared, a window that lost water prints it negative.
TEST(BalanceTerms, TheZonesSenseTurnsTheErrorsSign) {
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::hand_basin_book_owners(*m);
  pluvo::basin_terms t;
  t.rain = 10.0;
  t.discharge = 4.0;
  EXPECT_FALSE(pluvo::basin_water_of(*m, t).made_positive);
  t.reports_water_made = 1.0;
  EXPECT_TRUE(pluvo::basin_water_of(*m, t).made_positive);
  EXPECT_DOUBLE_EQ(pluvo::basin_residual(0.0, pluvo::basin_water_of(*m, t)), -6.0);
}

// Every term of an event's books is declared by some family, entered or left, and a term two
// families fill (the outlet's discharge) is declared alike by both.
TEST(BalanceTerms, EveryEventTermIsDeclaredByItsFamily) {
  constexpr size_t n = sizeof(pluvo::event_terms) / sizeof(double);
  auto m = std::make_unique<pluvo::model_state>();
  pluvo::hand_basin_book_owners(*m);
  std::array<int, n> declared{};
  std::array<pluvo::basin_role, n> role{};
  for (const pluvo::basin_books_entry* owner : m->basin_owners) {
    EXPECT_TRUE(owner->add_event);
    for (const pluvo::event_term_role& r : owner->event_roles) {
      const size_t k = place_of(r.term);
      ASSERT_LT(k, n);
      EXPECT_NE(int(r.role), int(pluvo::basin_role::held)) << "term " << k;
      EXPECT_NE(int(r.role), int(pluvo::basin_role::held_less)) << "term " << k;
      if (declared[k]++ > 0) {
        EXPECT_EQ(int(role[k]), int(r.role)) << "term " << k;
      }
      role[k] = r.role;
    }
  }
  for (size_t k = 0; k < n; ++k) EXPECT_GT(declared[k], 0) << "no family declares event term " << k;
}
