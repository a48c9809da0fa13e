// What the node's state says in words: the headline and detail texts of each
// of the four states, and the title of the step the action button takes in
// it. The window shows them in its status display, tessara-node prints them.
// A pure function; any thread.
#pragma once

#include <string>

#include "workflows/node_state.h"

namespace workflows {

struct StatusTexts {
  std::string headline;  // "Node is running (Active)"
  std::string detail;    // "This Mac is contributing resources to your Tessara cluster."
  std::string action;    // "Stop Node"
};

StatusTexts statusTexts(const NodeState& state);

}  // namespace workflows
