// Shared between the headless back end's files.
#pragma once

namespace headless {
void resetQueues();
}  // namespace headless
