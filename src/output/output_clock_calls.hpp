#pragma once
// The output family's part of the clock: the books of a long-term run's dry spells.

namespace pluvo {

struct model_state;

// The dry spell that begins now is to have its own books.
void mark_dry_spell_due(model_state& m);

// The run stops at the step an event closes: no dry spell follows that event in this run (the
// run it continues into books it).
void no_dry_spell_follows(model_state& m);

// Opens the books of the dry spell that is due; false when none is (or they are open already).
bool open_due_dry_spell_books(model_state& m);

}  // namespace pluvo
