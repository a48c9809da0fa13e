#include "app/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"

namespace app {

namespace {

TEST(AppDelegateTest, ConstructionMakesOnlyTheService) {
  TestWorld world;
  auto delegate = std::make_shared<AppDelegate>(world.env);
  EXPECT_EQ(delegate->service.label, "com.tessara.node");
  EXPECT_FALSE(delegate->window);
  EXPECT_FALSE(delegate->statusLabel);
  EXPECT_FALSE(delegate->detailLabel);
  EXPECT_FALSE(delegate->actionButton);
  EXPECT_FALSE(delegate->uninstallButton);
  EXPECT_FALSE(delegate->ipField);
  EXPECT_FALSE(delegate->saveIPButton);
  EXPECT_FALSE(delegate->progressIndicator);
  EXPECT_FALSE(delegate->timer);
  EXPECT_FALSE(delegate->isInstalling);
  EXPECT_THAT(world.runs(), ::testing::IsEmpty());
  // Nothing was laid down in the home folder.
  EXPECT_FALSE(platform::fileExists(world.homePath("Library")));
  EXPECT_FALSE(platform::fileExists(world.homePath(".tessara")));
}

// Releasing the delegate releases what it holds and nothing more: the timer
// stays valid and the window stays up, so the application does not end.
TEST(AppDelegateTest, ReleasingTheDelegateNeitherStopsTheTimerNorClosesTheWindow) {
  ui::headless::reset();
  TestWorld world;
  auto delegate = std::make_shared<AppDelegate>(world.env);
  ui::Application::shared().setDelegate(delegate.get());
  delegate->applicationDidFinishLaunching();
  std::shared_ptr<ui::Timer> timer = delegate->timer;
  std::shared_ptr<ui::Window> window = delegate->window;
  std::weak_ptr<AppDelegate> weak = delegate;

  delegate.reset();
  EXPECT_TRUE(weak.expired()) << "no widget action or timer keeps the delegate alive";
  EXPECT_TRUE(timer->isValid());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(ui::headless::terminated());
  ui::Application::shared().setDelegate(nullptr);
}

}  // namespace

}  // namespace app
