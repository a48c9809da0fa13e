// The launch sequence, the refresh timer and termination, on the headless
// back end with a recording launchctl.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"

namespace app {

namespace {

using ::testing::IsEmpty;

// With the plist installed, a refresh asks launchd this one question, so counting these lines
// counts refreshes.
const std::string kPrint = run("launchctl", {"print", "gui/501/com.tessara.node"});

class LifecycleTest : public ::testing::Test {
 protected:
  // Timers, activations and sheets of the headless back end are shared by the whole process, so
  // each test starts by resetting them.
  void SetUp() override {
    ui::headless::reset();
    world.launchctl.setRules({{"print gui/501/com.tessara.node", 0, "state = running"}});
  }
  // The application does not own its delegate, so its pointer is cleared before the fixture's
  // members are destroyed.
  void TearDown() override { ui::Application::shared().setDelegate(nullptr); }

  void launch() {
    delegate = std::make_shared<AppDelegate>(world.env);
    ui::Application::shared().setDelegate(delegate.get());
    delegate->applicationDidFinishLaunching();
  }

  // Adds 1 for each recorded line equal to kPrint and 0 for others.
  size_t printRuns() const {
    size_t count = 0;
    for (const std::string& line : world.runs()) count += line == kPrint;
    return count;
  }

  // Declared before the delegate, so it is destroyed after it.
  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(LifecycleTest, LaunchShowsTheFilledWindowInFront) {
  struct LaunchCase {
    const char* name;
    bool installed;
    const char* status;
  };
  const LaunchCase cases[] = {{"not installed", false, "Setup required"},
                              {"running", true, "Node is running (Active)"}};
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the second round would count the first round's activation and timer too,
    // and the expected 1 would be wrong.
    ui::headless::reset();
    // The plist stays in the world from here on, so the case without one has to come first.
    if (c.installed) world.installNodePlist();
    launch();
    ASSERT_TRUE(delegate->window);
    EXPECT_TRUE(delegate->window->isVisible());
    EXPECT_EQ(ui::headless::activations(), 1);
    EXPECT_EQ(delegate->statusLabel->stringValue(), c.status);
    EXPECT_TRUE(delegate->actionButton->isEnabled());
    EXPECT_EQ(ui::headless::activeTimers(), 1);
  }
}

// Traced in seconds after launch: nothing new at 1.9, a second print at 2.0, none at 3.99, a third
// at 4.0. The last step of 6.0 reaches 10.0 and passes the ticks at 6, 8 and 10, giving six.
TEST_F(LifecycleTest, TimerRefreshesTwoSecondsAfterLaunchAndThenEveryTwoSeconds) {
  world.installNodePlist();
  launch();
  EXPECT_EQ(printRuns(), 1u) << "the refresh inside the launch";

  ui::headless::advanceTime(1.9);
  EXPECT_EQ(printRuns(), 1u);
  ui::headless::advanceTime(0.1);
  EXPECT_EQ(printRuns(), 2u);
  ui::headless::advanceTime(1.99);
  EXPECT_EQ(printRuns(), 2u);
  ui::headless::advanceTime(0.01);
  EXPECT_EQ(printRuns(), 3u);
  ui::headless::advanceTime(6.0);
  EXPECT_EQ(printRuns(), 6u);
}

TEST_F(LifecycleTest, TicksShowChangesOfTheNodeState) {
  world.installNodePlist();
  launch();
  // Without rules the print no longer reports a running state, as if the node had ended by itself.
  world.launchctl.setRules({});
  ui::headless::advanceTime(2.0);
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is stopped");
}

TEST_F(LifecycleTest, TicksDuringAWorkflowChangeNothing) {
  world.installNodePlist();
  launch();
  // Set by hand in place of a real workflow. The ten seconds below hold five ticks, and each would
  // otherwise print and overwrite the status text.
  delegate->isInstalling = true;
  delegate->statusLabel->setStringValue("Installing Tessara Node...");
  world.clearRuns();
  ui::headless::advanceTime(10.0);
  EXPECT_THAT(world.runs(), IsEmpty());
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Installing Tessara Node...");
  EXPECT_EQ(ui::headless::activeTimers(), 1) << "the timer keeps going";
}

TEST_F(LifecycleTest, TickAfterTheDelegateIsGoneDoesNothing) {
  world.installNodePlist();
  launch();
  std::shared_ptr<ui::Timer> timer = delegate->timer;  // as the run loop would keep it
  std::weak_ptr<AppDelegate> weak = delegate;
  // Cleared first, so that the application is not left with a pointer to a destroyed delegate.
  ui::Application::shared().setDelegate(nullptr);
  delegate.reset();
  ASSERT_TRUE(weak.expired()) << "the timer must not keep the delegate alive";
  world.clearRuns();

  // Three ticks fire with no delegate behind them. The timer's weak pointer fails to lock, so they
  // run nothing, and the timer itself stays valid.
  ui::headless::advanceTime(6.0);
  EXPECT_THAT(world.runs(), IsEmpty());
  EXPECT_TRUE(timer->isValid());
}

TEST_F(LifecycleTest, ClosingTheWindowTerminates) {
  launch();
  EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed());
  // Checked before the close, so that the termination found afterwards is known to come from
  // closing the window.
  EXPECT_FALSE(ui::headless::terminated());
  delegate->window->close();
  EXPECT_TRUE(ui::headless::terminated());
}

}  // namespace

}  // namespace app
