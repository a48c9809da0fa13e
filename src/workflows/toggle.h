// The action button's start and stop step: launchd operations that run at once
// on the main thread, which waits for their launchctl runs.
#pragma once

#include <functional>

#include "platform/ui.h"
#include "service/node_service.h"

namespace workflows {

// Disables `actionButton`, stops the node when it runs and starts it
// otherwise, enables the button again and calls `refresh`; then, when the
// service could not make the change, calls `reportFailure`, so that the
// refreshed display is already behind the alert. Main thread only.
void startOrStopNode(const NodeService& service, Button& actionButton,
                     const std::function<void()>& refresh,
                     const std::function<void()>& reportFailure);

}  // namespace workflows
