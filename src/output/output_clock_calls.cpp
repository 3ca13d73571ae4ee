// The output family's part of the clock: the books of a long-term run's dry spells.
#include "output/output_clock_calls.hpp"

#include "record/model_state.hpp"

namespace pluvo {

void mark_dry_spell_due(model_state& m) { m.dry_spell_books = 1; }

void no_dry_spell_follows(model_state& m) { m.dry_spell_books = 0; }

bool open_due_dry_spell_books(model_state& m) {
  if (m.dry_spell_books != 1) return false;
  m.dry_spell_books = 2;
  return true;
}

}  // namespace pluvo
