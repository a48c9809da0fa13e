// Shared between the headless back end's files.
#pragma once

namespace ui::headless {
void resetQueues();
}  // namespace ui::headless
