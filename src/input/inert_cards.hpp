#pragma once
// Cards the run reads but will not act on: each is named once, in the console and the summary,
// so that a user who meant another card, or forgot the process a card needs, is not left with a
// run that silently lacks it. The run goes on.
#include <span>

namespace pluvo {

struct model_state;

struct inert_card {
  const char* name;  // the card as the project file gives it
  const char* what;  // what it asks for
  // Why the run passes it over here ("without GW_SIMULATION"); nullptr when no process of this
  // version uses it at all.
  const char* when;
  bool (*inert)(const model_state& m);
};

// The one list, in the order the warnings are written.
std::span<const inert_card> inert_cards();
// The tables of the mapping-table file the run passes over, warned after the cards.
std::span<const inert_card> inert_tables_of_mapping();

// The warning for one card; also for the cards of the files a project names (a channel input
// file's PUMPTO lines).
void warn_inert_card(const model_state& m, const char* name, const char* what, const char* when);

// The warning for a table of the mapping-table file the run reads and passes over (a second
// table of one keyword, of which the first is taken).
void warn_inert_table(const model_state& m, const char* name, const char* what, const char* when);

// One warning for each card of the list that the project gives and the run will not act on, then
// one for each such table.
void warn_inert_cards(const model_state& m);

}  // namespace pluvo
