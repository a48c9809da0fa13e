// The status refresh and hasFocus, on the headless back end with a recording
// launchctl.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/focus.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"

namespace app {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected texts are spelled out here and not taken from workflows::statusTexts, so a change
// of wording there makes the cases fail until both sides agree.
const char* const kSetupDetail =
    "Click 'Install Node' to configure the background worker on this Mac.";
const char* const kUpdateDetail =
    "Click 'Update Node' to upgrade this Mac to the latest Tessara software while keeping your "
    "settings.";
const char* const kRunningDetail = "This Mac is contributing resources to your Tessara cluster.";
const char* const kStoppedDetail = "This Mac is not currently contributing resources.";
const char* const kStoredAddress = "10.9.8.7";

// Label is listed although colorFor does not return it, because the steady display test presets
// that colour. The "?" is reached only by a colour without a case here.
const char* colorName(ui::SystemColor color) {
  switch (color) {
    case ui::SystemColor::Label:
      return "label";
    case ui::SystemColor::SecondaryLabel:
      return "secondary";
    case ui::SystemColor::Orange:
      return "orange";
    case ui::SystemColor::Blue:
      return "blue";
    case ui::SystemColor::Green:
      return "green";
    case ui::SystemColor::Red:
      return "red";
  }
  return "?";
}

const char* enabled(bool on) {
  return on ? "enabled" : "disabled";
}

// The case table fills this by position, so a new or moved member has to be matched in each row
// and in the describe overload that reads the delegate.
struct Display {
  std::string status;
  ui::SystemColor color;
  std::string detail;
  std::string action;
  bool uninstallEnabled;
  std::string field;
};

// What the window shows, one line per widget, so that a mismatch reads well.
std::string describe(const Display& d, bool actionEnabled = true) {
  // The cases carry no state for the action button, since refreshStatus enables it in each steady
  // display; the default of true stands for that. A stopped node gives "status: Node is stopped
  // [red]" as its first line.
  return "status: " + d.status + " [" + colorName(d.color) + "]\ndetail: " + d.detail +
         "\naction: " + d.action + " " + enabled(actionEnabled) +
         "\nuninstall: " + enabled(d.uninstallEnabled) + "\nfield: " + d.field + "\n";
}

// Reads the live widgets into the same form as an expected Display, but passes the action button's
// real state, so a button left disabled shows up as a difference in the "action" line.
std::string describe(const AppDelegate& app) {
  return describe(Display{app.statusLabel->stringValue(), app.statusLabel->textColor(),
                          app.detailLabel->stringValue(), app.actionButton->title(),
                          app.uninstallButton->isEnabled(), app.ipField->stringValue()},
                  app.actionButton->isEnabled());
}

// Which service property list the home folder holds. With None the refresh finds the node not
// installed.
enum class PropertyList { None, Node, Worker };

// Holds the steps the tests share. Files go down first, then buildWindow, then the widgets are
// preset and refreshStatus is called on the delegate.
class StatusTest : public ::testing::Test {
 protected:
  // The headless back end is reached through free functions and not through an object of the
  // fixture, so each test resets it to be independent of the one before.
  void SetUp() override { ui::headless::reset(); }

  // The service chooses its property list when the delegate is made, so the
  // home folder is arranged first.
  void buildWindow() {
    delegate = std::make_shared<AppDelegate>(world.env);
    delegate->buildWindow();
  }

  // None writes nothing, which leaves the home folder without a service property list.
  void layDown(PropertyList list) const {
    if (list == PropertyList::Node) world.installNodePlist();
    if (list == PropertyList::Worker) world.installWorkerPlist();
  }
  // The bundle carries 1.5.0 over an installed 1.4.0.
  void layDownPendingUpdate() const {
    // Both files end in a newline, yet the headline is expected as "Update available (v1.5.0)", so
    // these cases also require that the line end does not reach the window.
    writeFileForTest(world.resources() + "/" + service::kCarriedVersionFile, "1.5.0\n");
    writeFileForTest(world.homePath(service::kInstalledVersionFile), "1.4.0\n");
  }
  void storeAddress(const std::string& address) const {
    writeFileForTest(world.homePath(service::kAgentConfigFile),
                     "{\"coordinator_ip\": \"" + address + "\", \"rpc_port\": 50052}");
  }
  // launchctl answers "print" for either label with `status` and `output`.
  void answerPrint(int status, const std::string& output) {
    // Both labels get the same answer, so the display alone can't tell which one was asked for.
    // The comparison of the recorded runs settles that.
    world.launchctl.setRules({{"print gui/501/com.tessara.node", status, output},
                              {"print gui/501/com.tessara.worker", status, output}});
  }

  // Declared before the delegate and therefore destroyed after it, as the delegate is built from
  // this world's environment.
  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
};

// One arranged state and the window it must lead to. A null printedTarget means that the refresh
// must decide without running launchctl at all.
struct StatusCase {
  const char* name;
  PropertyList list;
  bool updatePending;
  int printStatus;
  const char* printOutput;
  Display expected;
  const char* printedTarget;  // the one "print" run, or none
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class SteadyDisplayTest : public StatusTest, public ::testing::WithParamInterface<StatusCase> {};

// Arranges the files and launchd's answer, presets the widgets to values the refresh has to
// change, then compares the whole window and the list of child runs with the case.
TEST_P(SteadyDisplayTest, ShowsTheCaseAndRunsOnlyWhatItNeeds) {
  const StatusCase& c = GetParam();
  layDown(c.list);
  if (c.updatePending) layDownPendingUpdate();
  answerPrint(c.printStatus, c.printOutput);
  // Stored in every case, also where nothing is installed. There the field must still show
  // "typed", which proves that the file is not consulted for an absent node.
  storeAddress(kStoredAddress);
  buildWindow();
  // Start from the opposite of every expected state.
  delegate->actionButton->setEnabled(false);
  // With the opposite preset, a refresh that forgot the button would fail in each case, whether it
  // expects enabled or disabled.
  delegate->uninstallButton->setEnabled(!c.expected.uninstallEnabled);
  delegate->ipField->setStringValue("typed");
  // None of the four states uses Label, so an untouched colour can't pass for a correct one.
  delegate->statusLabel->setTextColor(ui::SystemColor::Label);

  delegate->refreshStatus();

  // Comparing text instead of single widgets reports all differences of a case at once.
  EXPECT_EQ(describe(*delegate), describe(c.expected));
  std::vector<std::string> runs;
  // The whole list is compared, so a second "print" or any other command fails the case just as a
  // lacking one does.
  if (c.printedTarget != nullptr) runs.push_back(run("launchctl", {"print", c.printedTarget}));
  EXPECT_EQ(world.runs(), runs);
}

// The full answer for a running node. The Stopped case answers "state = waiting" with the same
// exit status, so there the state text alone makes the difference.
const char* const kRunningState = "com.tessara.node = {\n\tstate = running\n}\n";

// The rows also fix the order of the decisions: a missing property list outranks a pending update,
// and that outranks what launchd says, so launchctl is asked only in the last four rows. With exit
// status 113 the output still reads as running, but the failed status counts. The worker row gets
// an answer that names the node label, so the label in the output must not matter.
INSTANTIATE_TEST_SUITE_P(All, SteadyDisplayTest,
                         ::testing::Values(
                             // Whatever the versions and launchd say, nothing is installed; the
                             // field keeps what it shows.
                             StatusCase{"PropertyListMissing",
                                        PropertyList::None,
                                        true,
                                        0,
                                        kRunningState,
                                        {"Setup required", ui::SystemColor::Orange, kSetupDetail,
                                         "Install Node", false, "typed"},
                                        nullptr},
                             StatusCase{"UpdatePending",
                                        PropertyList::Node,
                                        true,
                                        0,
                                        "",
                                        {"Update available (v1.5.0)", ui::SystemColor::Blue,
                                         kUpdateDetail, "Update Node", true, kStoredAddress},
                                        nullptr},
                             StatusCase{"UpdatePendingOutranksRunning",
                                        PropertyList::Node,
                                        true,
                                        0,
                                        kRunningState,
                                        {"Update available (v1.5.0)", ui::SystemColor::Blue,
                                         kUpdateDetail, "Update Node", true, kStoredAddress},
                                        nullptr},
                             StatusCase{"Running",
                                        PropertyList::Node,
                                        false,
                                        0,
                                        kRunningState,
                                        {"Node is running (Active)", ui::SystemColor::Green,
                                         kRunningDetail, "Stop Node", true, kStoredAddress},
                                        "gui/501/com.tessara.node"},
                             StatusCase{"Stopped",
                                        PropertyList::Node,
                                        false,
                                        0,
                                        "state = waiting",
                                        {"Node is stopped", ui::SystemColor::Red, kStoppedDetail,
                                         "Start Node", true, kStoredAddress},
                                        "gui/501/com.tessara.node"},
                             StatusCase{"StateUnreadableCountsAsStopped",
                                        PropertyList::Node,
                                        false,
                                        113,
                                        kRunningState,
                                        {"Node is stopped", ui::SystemColor::Red, kStoppedDetail,
                                         "Start Node", true, kStoredAddress},
                                        "gui/501/com.tessara.node"},
                             StatusCase{"WorkerListRunning",
                                        PropertyList::Worker,
                                        false,
                                        0,
                                        kRunningState,
                                        {"Node is running (Active)", ui::SystemColor::Green,
                                         kRunningDetail, "Stop Node", true, kStoredAddress},
                                        "gui/501/com.tessara.worker"}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                           // Becomes part of the test's name, so the names in the table must be
                           // unique and made of letters, digits and underscores only.
                           return info.param.name;
                         });

// While a workflow runs, the refresh leaves its interim display alone, the
// uninstall button included, whichever way the property list says.
struct InstallingCase {
  // Each row leaves the uninstall button opposite to what a refresh would set: disabled with the
  // list present, enabled without it. A refresh that touched the button during the workflow would
  // therefore be noticed.
  const char* name;
  PropertyList list;
  bool uninstallEnabled;  // as the workflow left it
};

void PrintTo(const InstallingCase& c, std::ostream* os) {
  *os << c.name;
}

class WhileInstallingTest : public StatusTest,
                            public ::testing::WithParamInterface<InstallingCase> {};

// Runs the same refresh twice on the same window, first with the flag set and then cleared, so
// that the flag alone explains the difference.
TEST_P(WhileInstallingTest, RefreshChangesNothingUntilTheFlagIsCleared) {
  layDown(GetParam().list);
  answerPrint(0, kRunningState);
  storeAddress(kStoredAddress);
  buildWindow();
  delegate->isInstalling = true;
  delegate->statusLabel->setStringValue("Installing Tessara Node...");
  delegate->statusLabel->setTextColor(ui::SystemColor::Blue);
  delegate->detailLabel->setStringValue("Please wait...");
  delegate->actionButton->setEnabled(false);
  delegate->uninstallButton->setEnabled(GetParam().uninstallEnabled);
  delegate->ipField->setStringValue("typed");
  // Taken after all presets and compared as a whole, so a change to any of the described widgets
  // counts.
  const std::string interim = describe(*delegate);

  delegate->refreshStatus();
  EXPECT_EQ(describe(*delegate), interim);
  // The flag is tested before the node's state is decided, so not even the "print" query may run.
  EXPECT_THAT(world.runs(), IsEmpty());

  delegate->isInstalling = false;
  delegate->refreshStatus();
  EXPECT_TRUE(delegate->actionButton->isEnabled());
  // Both rows need a flip here: false to true for the installed node, true to false for the
  // missing one. The second refresh must really have written the button.
  EXPECT_EQ(delegate->uninstallButton->isEnabled(), GetParam().list != PropertyList::None);
}

INSTANTIATE_TEST_SUITE_P(
    All, WhileInstallingTest,
    ::testing::Values(InstallingCase{"InstalledUninstallDisabled", PropertyList::Node, false},
                      InstallingCase{"MissingUninstallEnabled", PropertyList::None, true}),
    [](const ::testing::TestParamInfo<InstallingCase>& info) { return info.param.name; });

TEST_F(StatusTest, AddressFieldFollowsTheFileOnlyWithoutFocus) {
  world.installNodePlist();
  storeAddress(kStoredAddress);
  buildWindow();
  ui::Window& window = *delegate->window;
  window.makeKeyAndOrderFront();

  // Gives the field an editor that is the window's first responder, which is the condition
  // hasFocus checks before the refresh may write.
  window.makeFirstResponder(delegate->ipField.get());
  ui::headless::typeText(*delegate->ipField, "192.168.1.77");  // typed, not saved
  // Two refreshes in a row, so that the first can't leave something behind that lets the second
  // overwrite the typing.
  delegate->refreshStatus();
  delegate->refreshStatus();
  EXPECT_EQ(delegate->ipField->stringValue(), "192.168.1.77") << "while the cursor stays";

  // Handing the focus to the window itself ends the protection. The unsaved text is then replaced
  // by the stored address.
  window.makeFirstResponder(&window);
  delegate->refreshStatus();
  EXPECT_EQ(delegate->ipField->stringValue(), kStoredAddress) << "after the focus moved away";
}

// The window is built but not brought to the front. Its first responder must still differ from the
// field's missing editor, because two nulls would compare equal in hasFocus and "stale" would
// stay.
TEST_F(StatusTest, FirstRefreshBeforeTheWindowShowsFillsTheField) {
  world.installNodePlist();
  buildWindow();
  delegate->ipField->setStringValue("stale");
  // Written after the window was built, so the address can only appear if the refresh reads the
  // file itself.
  storeAddress(kStoredAddress);
  delegate->refreshStatus();
  EXPECT_EQ(delegate->ipField->stringValue(), kStoredAddress);
}

// hasFocus: the window's first responder against the field's current editor.
struct FocusScene {
  // The parts of a hasFocus case. The fields start outside the window, and a case that needs them
  // inside calls addBoth.
  std::shared_ptr<ui::Window> window =
      ui::Window::make(ui::Rect{0, 0, 200, 100}, ui::kWindowTitled);
  std::shared_ptr<ui::TextField> field = ui::TextField::make();
  std::shared_ptr<ui::TextField> other = ui::TextField::make();
  void addBoth() const {
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(other);
  }
};

struct FocusCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture and work only on the scene
  // they are given.
  void (*arrange)(FocusScene& scene);
  bool hasFocus;
};

void PrintTo(const FocusCase& c, std::ostream* os) {
  *os << c.name;
}

class HasFocusTest : public ::testing::TestWithParam<FocusCase> {
 protected:
  void SetUp() override { ui::headless::reset(); }
};

TEST_P(HasFocusTest, TruthTable) {
  FocusScene scene;
  GetParam().arrange(scene);
  EXPECT_EQ(hasFocus(*scene.field), GetParam().hasFocus);
}

// The rows vary the two sides of the comparison separately: the window's first responder, and the
// field's editor. Only equality counts, so an editor alone, as in EditedOutsideAWindow, is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    All, HasFocusTest,
    ::testing::Values(
        // No window and no editor: both none compare equal.
        FocusCase{"NotInAWindow", [](FocusScene&) {}, true},
        FocusCase{"EditedOutsideAWindow",
                  [](FocusScene& s) { ui::headless::setEditing(*s.field, true); }, false},
        FocusCase{"Edited",
                  [](FocusScene& s) {
                    s.addBoth();
                    s.window->makeFirstResponder(s.field.get());
                  },
                  true},
        FocusCase{"WindowIsFirstResponder",
                  [](FocusScene& s) {
                    // The field is focused first and then loses the focus, which differs from
                    // FreshWindow, where it was never edited.
                    s.addBoth();
                    s.window->makeFirstResponder(s.field.get());
                    s.window->makeFirstResponder(s.window.get());
                  },
                  false},
        FocusCase{"FreshWindow", [](FocusScene& s) { s.addBoth(); }, false},
        FocusCase{"AnotherFieldEdited",
                  [](FocusScene& s) {
                    s.addBoth();
                    s.window->makeFirstResponder(s.other.get());
                  },
                  false},
        FocusCase{"EditorIsNotTheFirstResponder",
                  [](FocusScene& s) {
                    // The editor exists while the first responder is another object, so a check
                    // for a present editor alone would wrongly say true here.
                    s.addBoth();
                    ui::headless::setEditing(*s.field, true);
                    ui::headless::setFirstResponder(*s.window, s.other.get());
                  },
                  false}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

}  // namespace

}  // namespace app
