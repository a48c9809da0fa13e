// The fixture of the workflow tests: a temporary world with recording tools,
// a launchctl stand-in that remembers whether the node runs, and a delegate
// with its window built and its status refreshed once.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "app/app_delegate.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"

namespace app {

// A delegate that notes the thread it is destroyed on.
class NotingDelegate : public AppDelegate {
 public:
  NotingDelegate(platform::Environment env, std::thread::id* destroyedOn)
      : AppDelegate(std::move(env)), destroyedOn_(destroyedOn) {}
  ~NotingDelegate() override { *destroyedOn_ = std::this_thread::get_id(); }

 private:
  std::thread::id* destroyedOn_;
};

class WorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::headless::reset();
    // Files the test writes belong to whoever runs it. Root passes the trust
    // check anyway; any other user stands in for the delegate's user.
    uint32_t owner = platform::itemInfo(world.root.path())->ownerUid;
    if (owner != 0) world.env.uid = owner;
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

  // The launchctl stand-in as a tiny launchd: print reports "state = running"
  // while the node runs, else fails as for an unknown service. With
  // `changesFail` bootstrap, bootout and unload fail and nothing changes;
  // otherwise kickstart starts the node and bootout stops it.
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

  void simulateLaunchd(bool running, bool changesFail) {
    std::string state = world.root / "launchd-running";
    if (running) writeFileForTest(state, "");
    std::string prelude = "if [ \"$1\" = print ] && [ -e '" + state +
                          "' ]; then printf 'state = running'; exit 0; fi\n";
    if (!changesFail) {
      prelude += "if [ \"$1\" = kickstart ]; then : > '" + state + "'; fi\n";
      prelude += "if [ \"$1\" = bootout ]; then rm -f '" + state + "'; fi\n";
    }
    world.launchctl.setPrelude(prelude);
    std::vector<ToolRule> rules = {{"print " + target(service::kNodeLabel), 113, ""},
                                   {"print " + target(service::kWorkerLabel), 113, ""}};
    if (changesFail) {
      rules.push_back({"bootstrap " + domain() + " " + nodePlist(), 5, ""});
      rules.push_back({"bootout " + target(service::kNodeLabel), 3, ""});
      rules.push_back({"unload " + nodePlist(), 1, ""});
    }
    world.launchctl.setRules(rules);
  }

  // Shell lines that lay down the node property list.
  std::string layDownPlist() const {
    return "mkdir -p '" + platform::parentFolder(nodePlist()) + "' && : > '" + nodePlist() + "'\n";
  }

  // The script in the bundle's resources and the one beside the bundle.
  std::string resourcesScript() const {
    return platform::joinPath(*world.env.bundle.resourcePath, service::kInstallScriptName);
  }
  std::string besideScript() const {
    return platform::joinPath(platform::parentFolder(world.env.bundle.bundlePath),
                              service::kInstallScriptName);
  }

  std::string domain() const { return "gui/" + std::to_string(world.env.uid); }
  std::string target(const std::string& label) const { return domain() + "/" + label; }
  std::string nodePlist() const { return world.homePath(service::kNodePlistFile); }
  std::string workerPlist() const { return world.homePath(service::kWorkerPlistFile); }

  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
};

// Sets the permission bits of `path`, as chmod does.
inline void setMode(const std::string& path, std::filesystem::perms mode) {
  std::filesystem::permissions(path, mode, std::filesystem::perm_options::replace);
}

}  // namespace app
