// The candidates a screen host shows for the suggestion box being edited, the
// same in every host: the entries of its list that begin with what the person
// typed, after every key.
#pragma once

#include "platform/ui/Window.h"

namespace lq {

// Gives the candidate item of the edited combo box's touch bar the entries
// that begin with what was typed, ignoring case and accents: the whole text,
// or after an inline completion the text before the selected completed tail,
// so that typing "S" that completes to "Shell" offers Shell and SuperMart.
// Does nothing while no combo box with a candidate item is edited, and sets
// nothing when the item already shows those candidates.
void refreshTypedCandidates(Window& window);

}  // namespace lq
