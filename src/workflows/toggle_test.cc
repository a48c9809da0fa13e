#include "workflows/toggle.h"

#include <gtest/gtest.h>

#include "service/node_service.h"
#include "workflows/node_state.h"
#include "workflows/workflow_test_world.h"

namespace workflows {

namespace {

// The start and the stop, run without a window.
class ToggleTest : public WorkflowWorldTest {};

TEST_F(ToggleTest, StartOrStopFollowsTheDecidedStateAndReportsAChangeMade) {
  world.installNodePlist();
  simulateLaunchd(false, false);
  service::NodeService service(world.env);

  ASSERT_EQ(decideNodeState(service, world.env).condition, NodeCondition::Stopped);
  EXPECT_TRUE(startOrStopNode(service, world.env, NodeCondition::Stopped));
  EXPECT_EQ(decideNodeState(service, world.env).condition, NodeCondition::Running);
  EXPECT_TRUE(startOrStopNode(service, world.env, NodeCondition::Running));
  EXPECT_FALSE(service.isRunning());
}

}  // namespace

}  // namespace workflows
