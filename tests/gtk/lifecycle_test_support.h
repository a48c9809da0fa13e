// The fixture of the GTK lifecycle tests: a copy of the built bundle in a
// temporary folder, with the node installed from it by its tessara-node into
// a temporary home (HOME is set to it for the whole test) and run by the
// copy's launchctl stand-in, and the window that a test builds over the same
// home and bundle. Its end closes the window, stops the node and kills
// whatever of the copy's still runs. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "platform/process.h"
#include "support/test_env.h"

class InstalledNodeTest : public ::testing::Test, public BundleCopy {
 protected:
  InstalledNodeTest() : BundleCopy(NM_BUNDLE_DIR, "apps/node-manager.app") {}

  void SetUp() override {
    ASSERT_TRUE(copied) << copyOutput;
    platform::ProcessResult install = tool({"install"});
    ASSERT_EQ(install.status, 0) << install.output;
  }

  void TearDown() override {
    if (delegate) delegate->window->close();
    delegate.reset();
    tool({"stop"});
    killWhatRuns();
  }

  std::shared_ptr<app::AppDelegate> delegate;
};
