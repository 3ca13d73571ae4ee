#pragma once
// The weather and snow cards that a LONG_TERM run alone takes up.

namespace pluvo {

struct model_state;

// An event run has no hourly weather: its weather and snow cards are set aside (off, no file),
// so every family reading them finds them off.
void set_aside_long_term_cards(model_state& m);

}  // namespace pluvo
