#include "workflows/status_texts.h"

namespace workflows {

StatusTexts statusTexts(const NodeState& state) {
  switch (state.condition) {
    case NodeCondition::NotInstalled:
      return {"Setup required",
              "Click 'Install Node' to configure the background worker on this Mac.",
              "Install Node"};
    case NodeCondition::UpdatePending:
      return {"Update available (v" + state.updateVersion.value_or("") + ")",
              "Click 'Update Node' to upgrade this Mac to the latest Tessara software while "
              "keeping your settings.",
              "Update Node"};
    case NodeCondition::Running:
      return {"Node is running (Active)",
              "This Mac is contributing resources to your Tessara cluster.", "Stop Node"};
    case NodeCondition::Stopped:
      break;
  }
  return {"Node is stopped", "This Mac is not currently contributing resources.", "Start Node"};
}

}  // namespace workflows
