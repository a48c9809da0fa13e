// A node switched off in launchd, end to end on GTK: the node installed from
// a copy of the built bundle and run by the launchctl stand-in, stopped and
// then disabled there (as System Settings' Login Items switch does), the
// window built by the delegate over the same home. Start pressed through the
// X server brings up the change failure alert, and the installer's log, where
// the alert sends the user, names the disabled service and how to allow it
// again; once launchctl has enabled it, Start starts the node.
//
// It starts node agents, so it runs alone (RUN_SERIAL), in a PID namespace
// of its own where the machine allows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "lifecycle_test_support.h"
#include "platform/files.h"
#include "platform/process.h"
#include "service/node_files.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_test_support.h"
#include "workflows/texts.h"

namespace {

using gtktest::waitUntil;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ui::gtk::widgetOf;

class DisabledServiceLifecycleTest : public InstalledNodeTest {
 protected:
  std::string installerLog() const {
    return platform::readFile(platform::joinPath(home(), service::kInstallerLogFile)).value_or("");
  }

  // The texts of the labels of the alert that is up, or none.
  static std::vector<std::string> alertTexts() {
    std::vector<std::string> texts;
    GtkWindow* alert = gtktest::shownWindowWithClass("nm-alert");
    if (alert == nullptr) return texts;
    for (GtkWidget* label : gtktest::descendants(GTK_WIDGET(alert), GTK_TYPE_LABEL)) {
      texts.push_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    return texts;
  }

  void pressTheActionButton() const { gtktest::click(widgetOf(*delegate->actionButton)); }
};

TEST_F(DisabledServiceLifecycleTest, StartFailsWithTheLogNamingTheDisabledServiceUntilEnabled) {
  platform::ProcessResult stopped = tool({"stop"});
  ASSERT_EQ(stopped.status, 0) << stopped.output;
  platform::ProcessResult disabled = launchctl({"disable", target()});
  ASSERT_EQ(disabled.status, 0) << disabled.output;

  delegate = std::make_shared<app::AppDelegate>(env);
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(widgetOf(*delegate->actionButton)); }));
  ASSERT_EQ(delegate->statusLabel->stringValue(), "Node is stopped");
  ASSERT_EQ(delegate->actionButton->title(), "Start Node");

  pressTheActionButton();
  ASSERT_TRUE(waitUntil([] { return !alertTexts().empty(); })) << "the change failure alert";
  EXPECT_THAT(alertTexts(), ::testing::Contains(workflows::kChangeFailureText));
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is stopped");
  EXPECT_THAT(
      installerLog(),
      HasSubstr("] Start failed: " + env.launchctlPath + " bootstrap " + domain() + " " +
                platform::joinPath(home(), service::kNodePlistFile) +
                " ended with status 5: Bootstrap failed: 5: Input/output "
                "error. Cause: the service com.tessara.node is disabled "
                "(launchctl print-disabled " +
                domain() + " lists it so); launchctl enable " + target() + " allows it again."));
  GtkWindow* alert = gtktest::shownWindowWithClass("nm-alert");
  ASSERT_NE(alert, nullptr);
  std::vector<GtkWidget*> buttons = gtktest::descendants(GTK_WIDGET(alert), GTK_TYPE_BUTTON);
  ASSERT_EQ(buttons.size(), 1u) << "the platform's single default button";
  gtktest::click(buttons[0]);
  ASSERT_TRUE(waitUntil([] { return alertTexts().empty(); }));

  platform::ProcessResult enabled = launchctl({"enable", target()});
  ASSERT_EQ(enabled.status, 0) << enabled.output;
  const std::string logBefore = installerLog();
  pressTheActionButton();
  ASSERT_TRUE(waitUntil([&] {
    return delegate->statusLabel->stringValue() == "Node is running (Active)";
  })) << delegate->statusLabel->stringValue();
  EXPECT_EQ(delegate->actionButton->title(), "Stop Node");
  EXPECT_THAT(alertTexts(), IsEmpty()) << "no alert after a start that worked";
  EXPECT_EQ(installerLog(), logBefore) << "a start that worked logs nothing";
}

}  // namespace
