// Whether a text field is being edited: its window's first responder is the
// field's current editor. Both absent also counts as true, as the platform's
// object comparison answers; exactly one absent, or two different objects,
// is false. Main thread only.
#pragma once

#include "ui/ui.h"

namespace app {

bool hasFocus(const ui::TextField& field);

}  // namespace app
