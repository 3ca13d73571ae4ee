#pragma once
// The weather and snow cards that a LONG_TERM run alone takes up.

namespace pluvo {

struct model_state;

// An event run has no hourly weather: its weather and snow cards are set aside (off, no file),
// so every family reading them finds them off; the codes of those it gave are kept for the
// warning that names them.
void set_aside_long_term_cards(model_state& m);

// What a weather or snow card gives, for the warning that names it set aside; null for another
// card.
const char* long_term_card_what(int code);

}  // namespace pluvo
