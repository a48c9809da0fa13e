// A coordinator address set by a configuration profile, end to end on GTK:
// the node installed from a copy of the built bundle and run by the
// launchctl stand-in, the window built by the delegate over the same home
// with a managed preferences list below the test's root folder. The field
// cannot be edited and Save is disabled, the configuration and the running
// agent take the managed address at launch, and a new managed address while
// the window runs restarts the node on it within two ticks of the refresh.
// The picture of the window with the managed address stays in the build
// tree, in test-artifacts/gtk.
//
// It starts node agents, so it runs alone (RUN_SERIAL), in a PID namespace
// of its own where the machine allows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "config/agent_config.h"
#include "lifecycle_test_support.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "ui/dispatch.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_test_support.h"

namespace {

using gtktest::waitUntil;
using ui::gtk::widgetOf;

constexpr double kTick = 2.0;  // the refresh timer's interval

class ManagedAddressLifecycleTest : public InstalledNodeTest {
 protected:
  void setManaged(const std::string& address) const {
    writeManagedPreferences(env, "<key>CoordinatorIP</key><string>" + address + "</string>");
  }

  std::string storedAddress() const { return config::storedCoordinatorIP(home()).value_or(""); }

  bool agentLogHas(const std::string& text) const {
    std::string log =
        platform::readFile(
            platform::joinPath(home(), std::string(service::kLogFolder) + "/node-agent.log"))
            .value_or("");
    return log.find(text) != std::string::npos;
  }
  // Whether the agent's log says it connects to `address` (on the default port).
  bool agentNames(const std::string& address) const {
    return agentLogHas("Connecting to coordinator " + address + ":8420");
  }

  GtkWidget* field() const { return widgetOf(*delegate->ipField); }
  GtkWidget* save() const { return widgetOf(*delegate->saveIPButton); }
};

TEST_F(ManagedAddressLifecycleTest, TheNodeRunsOnTheManagedAddressAndFollowsItsChange) {
  ASSERT_TRUE(waitUntil([&] { return agentLogHas("waiting to be configured"); }, 60))
      << "the installed node runs, with no configuration yet";
  setManaged(" 192.0.2.10 ");

  delegate = std::make_shared<app::AppDelegate>(env);
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(field()); }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field())), "192.0.2.10");
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(field())));
  EXPECT_FALSE(gtk_widget_get_sensitive(save()));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(field()), "Set by your organisation.");
  EXPECT_EQ(storedAddress(), "192.0.2.10");
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is running (Active)");
  EXPECT_TRUE(waitUntil([&] { return agentNames("192.0.2.10"); }, 60))
      << "the running node was restarted on the managed address";
  ASSERT_TRUE(platform::createDirectories(NM_ARTIFACT_DIR));
  // Once the window has been drawn.
  const std::string picture = std::string(NM_ARTIFACT_DIR) + "/node-manager-managed.png";
  GtkWidget* window = GTK_WIDGET(ui::gtk::gtkWindowOf(*delegate->window));
  EXPECT_TRUE(waitUntil([&] { return gtktest::savePicture(window, picture); }));

  // Ticks counted by a timer of the same interval on the same loop, so that
  // a busy machine slows both alike.
  int ticks = 0;
  setManaged("192.0.2.20");
  std::shared_ptr<ui::Timer> counter =
      ui::Timer::scheduledTimer(kTick, true, [&](ui::Timer&) { ++ticks; });
  ASSERT_TRUE(waitUntil([&] { return storedAddress() == "192.0.2.20" || ticks > 2; }, 60));
  counter->invalidate();
  EXPECT_LE(ticks, 2) << "the new managed address is stored within two ticks";
  EXPECT_EQ(storedAddress(), "192.0.2.20");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field())), "192.0.2.20");
  EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(field())));
  EXPECT_TRUE(waitUntil([&] { return agentNames("192.0.2.20"); }, 60))
      << "the running node was restarted on the new address";
  EXPECT_EQ(delegate->statusLabel->stringValue(), "Node is running (Active)");
}

}  // namespace
