// The fixture of the window's workflow tests: the workflows' world
// (workflows/workflow_test_world.h) and a delegate with its window built and
// its status refreshed once.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/app_delegate.h"
#include "ui/headless/headless.h"
#include "workflows/workflow_test_world.h"

namespace app {

using workflows::setMode;

// A delegate that notes the thread it is destroyed on.
class NotingDelegate : public AppDelegate {
 public:
  NotingDelegate(platform::Environment env, std::thread::id* destroyedOn)
      : AppDelegate(std::move(env)), destroyedOn_(destroyedOn) {}
  ~NotingDelegate() override { *destroyedOn_ = std::this_thread::get_id(); }

 private:
  std::thread::id* destroyedOn_;
};

class WorkflowTest : public workflows::WorkflowWorldTest {
 protected:
  void SetUp() override {
    WorkflowWorldTest::SetUp();
    ui::headless::reset();
  }

  void TearDown() override { ui::headless::waitForBackground(); }

 public:
  // Makes the delegate from the world as it is now (the service chooses its
  // property list at construction), builds the window, refreshes once and
  // forgets the runs so far. With `destroyedOn` the delegate notes there the
  // thread it is destroyed on.
  void makeDelegate(std::thread::id* destroyedOn = nullptr) {
    if (destroyedOn != nullptr) {
      delegate = std::make_shared<NotingDelegate>(world.env, destroyedOn);
    } else {
      delegate = std::make_shared<AppDelegate>(world.env);
    }
    delegate->buildWindow();
    delegate->refreshStatus();
    world.clearRuns();
  }

  // Shell lines for a step of the background work that tells the test it
  // runs, then waits until the test lets it end (two FIFOs in the world).
  std::string holdStep() const {
    const std::string started = world.root / "started.fifo";
    const std::string finish = world.root / "finish.fifo";
    EXPECT_EQ(mkfifo(started.c_str(), 0600), 0);
    EXPECT_EQ(mkfifo(finish.c_str(), 0600), 0);
    return "echo started > '" + started + "'; read line < '" + finish + "'";
  }

  // Once the held step runs, drops the test's delegate (made with
  // `destroyedOn`): nothing else holds it, so it goes at once, on this, the
  // main thread. Then lets the step end and runs what follows it.
  void dropTheDelegateDuringTheHeldStep(const std::thread::id& destroyedOn) {
    std::string word;
    std::ifstream(world.root / "started.fifo") >> word;
    EXPECT_EQ(word, "started");
    std::weak_ptr<AppDelegate> gone = delegate;
    delegate.reset();
    EXPECT_TRUE(gone.expired()) << "the background work holds no reference";
    EXPECT_EQ(destroyedOn, std::this_thread::get_id()) << "destroyed on the main thread";
    std::ofstream(world.root / "finish.fifo") << "go\n";
    ui::headless::settle();
  }

  // The interim display of a running workflow: the texts, the spinner, both
  // buttons disabled, the address row untouched.
  void expectInterimDisplay(const std::string& status, ui::SystemColor color,
                            const std::string& detail) const {
    EXPECT_TRUE(delegate->isInstalling);
    EXPECT_EQ(delegate->statusLabel->stringValue(), status);
    EXPECT_EQ(delegate->statusLabel->textColor(), color);
    EXPECT_EQ(delegate->detailLabel->stringValue(), detail);
    EXPECT_FALSE(delegate->progressIndicator->isHidden());
    EXPECT_TRUE(delegate->progressIndicator->isAnimating());
    EXPECT_FALSE(delegate->actionButton->isEnabled());
    EXPECT_FALSE(delegate->uninstallButton->isEnabled());
    EXPECT_TRUE(delegate->saveIPButton->isEnabled());
  }

  // The workflow's completion has cleared its flag and its spinner.
  void expectInterimDisplayEnded() const {
    EXPECT_FALSE(delegate->isInstalling);
    EXPECT_TRUE(delegate->progressIndicator->isHidden());
    EXPECT_FALSE(delegate->progressIndicator->isAnimating());
  }

  std::shared_ptr<AppDelegate> delegate;
};

}  // namespace app
