// The freshly built main window, its button actions and Open Logs, on the
// headless back end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_delegate.h"
#include "config/coordinator.h"
#include "platform/files.h"
#include "service/node_files.h"
#include "support/test_env.h"
#include "ui/headless/headless.h"
#include "ui/ui_backend.h"

namespace app {

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A constraint as one comparable value: first, its attribute, second, its
// attribute (meaningless without a second view) and the constant.
using ConstraintValue =
    std::tuple<ui::View*, ui::LayoutAttribute, ui::View*, ui::LayoutAttribute, double>;

// Turns constraints into tuples that ElementsAre can compare. With no second view the second
// attribute carries no meaning, so a fixed Width stands in for it: a plain width of 160 becomes
// {view, Width, nullptr, Width, 160}.
std::vector<ConstraintValue> values(const std::vector<ui::LayoutConstraint>& constraints) {
  std::vector<ConstraintValue> out;
  for (const ui::LayoutConstraint& c : constraints) {
    ui::LayoutAttribute second =
        c.second != nullptr ? c.secondAttribute : ui::LayoutAttribute::Width;
    out.emplace_back(c.first, c.firstAttribute, c.second, second, c.constant);
  }
  return out;
}

// Casts a view to the expected widget type. A mismatch is recorded as a non-fatal failure and
// yields null, because ASSERT_ macros cannot be used in a function that returns a value; callers
// that go on to dereference the result need their own check.
template <typename T>
std::shared_ptr<T> as(const std::shared_ptr<ui::View>& view) {
  auto cast = std::dynamic_pointer_cast<T>(view);
  EXPECT_TRUE(cast) << "unexpected kind of view";
  return cast;
}

// Gives each test its own world and a window that has been built but neither shown nor refreshed,
// so the widgets still have the values buildWindow gave them.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless back end records alerts, sheets and opened folders outside the fixture, so they
    // are cleared before the build or an earlier test's records would be counted here.
    ui::headless::reset();
    // A fatal failure inside build() only returns from build(); this wrapper passes it on, so that
    // the test body does not run with a null window or stack.
    ASSERT_NO_FATAL_FAILURE(build());
  }

  // Can be called again within a test: it replaces the delegate and the stack with new ones that
  // see the files written since. It returns void because the ASSERT_ macros need that.
  void build() {
    delegate = std::make_shared<AppDelegate>(world.env);
    delegate->buildWindow();
    ASSERT_TRUE(delegate->window);
    ASSERT_EQ(delegate->window->contentView()->subviews().size(), 1u);
    mainStack = as<ui::StackView>(delegate->window->contentView()->subviews()[0]);
    ASSERT_TRUE(mainStack);
    ASSERT_EQ(mainStack->arrangedSubviews().size(), 5u);
  }

  // The main stack's items: 0 title, 1 status row, 2 detail, 3 address row,
  // 4 button row.
  std::shared_ptr<ui::View> item(size_t index) const {
    // The index is unchecked; build() has asserted five items, so 0 to 4 are valid.
    return mainStack->arrangedSubviews()[index];
  }
  std::shared_ptr<ui::StackView> row(size_t index) const { return as<ui::StackView>(item(index)); }
  std::shared_ptr<ui::TextField> titleLabel() const { return as<ui::TextField>(item(0)); }
  // The caption and the Open Logs button have no member on the delegate, so they are found by
  // their place in the row. at() throws if the row is shorter than expected.
  std::shared_ptr<ui::TextField> addressCaption() const {
    return as<ui::TextField>(row(3)->arrangedSubviews().at(0));
  }
  std::shared_ptr<ui::Button> openLogsButton() const {
    return as<ui::Button>(row(4)->arrangedSubviews().at(1));
  }

  // The address field is filled while the window is built, so a test that writes the file must
  // call build() afterwards to see it there.
  void writeConfig(const std::string& json) const {
    writeFileForTest(world.homePath(service::kAgentConfigFile), json);
  }

  // Declared before the delegate, so it is destroyed after it: the delegate is created from this
  // world's env.
  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
  std::shared_ptr<ui::StackView> mainStack;
};

TEST_F(WindowTest, WindowIsSizedTitledCentredAndNotYetShown) {
  const ui::Window& window = *delegate->window;
  EXPECT_EQ(window.contentSize(), (ui::Size{480, 290}));
  // The titled, closable, miniaturizable and resizable flags combined.
  EXPECT_EQ(window.styleMask(), 15u);
  EXPECT_EQ(window.title(), "Tessara Node");
  EXPECT_EQ(window.minSize(), (ui::Size{440, 280}));
  EXPECT_TRUE(window.isCentered());
  EXPECT_FALSE(window.isVisible()) << "the launch sequence shows it after the first refresh";
  EXPECT_THAT(world.runs(), IsEmpty()) << "building runs no command";
}

// The window's one layout, as every back end places it: the stack 28 in from
// the left, right and top of the content, its items 14 apart on its leading
// edge, the rows' items 8, 8 and 10 apart and centred across, the detail as
// wide as the stack, the field 160 wide; at the built size, and after the
// user resized the window to its minimum and to a large size. The spinner is
// shown so that the status row has two items.
struct LayoutCase {
  const char* name;
  ui::Size content;  // absent width: the built size, 480 x 290
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowLayoutTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {};

// Walks the frames with a running edge: each item must start where the one before ended plus the
// gap, so one wrong height or gap shows up at the item where it occurs, which SCOPED_TRACE names.
TEST_P(WindowLayoutTest, MarginsSpacingsAndTheFieldWidthHoldAtEverySize) {
  ui::Window& window = *delegate->window;
  delegate->progressIndicator->setHidden(false);
  window.makeKeyAndOrderFront();
  // A value-initialised size has width 0, which leaves the window as built.
  if (GetParam().content.width > 0) ui::headless::resizeWindow(window, GetParam().content);
  const double width = window.contentSize().width;

  EXPECT_EQ(window.contentView()->frame(), (ui::Rect{0, 0, width, window.contentSize().height}));
  const ui::Rect stack = mainStack->frame();
  EXPECT_EQ(stack.x, 28);
  EXPECT_EQ(stack.y, 28);
  // The two side margins of 28 make 56: the stack is 424 wide at 480 and 384 at the minimum of
  // 440.
  EXPECT_EQ(stack.width, width - 56);
  double bottom = 0;
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const ui::Rect at = item(i)->frame();
    EXPECT_EQ(at.x, 0) << "on the stack's leading edge";
    // y grows downwards from the stack's top, so an item that ends at 30 puts the next one at 44.
    EXPECT_EQ(at.y, i == 0 ? 0 : bottom + 14);
    EXPECT_GT(at.height, 0);
    bottom = at.y + at.height;
  }
  // The stack ends at its last item, with no gap after it.
  EXPECT_EQ(stack.height, bottom);
  EXPECT_EQ(delegate->detailLabel->frame().width, width - 56);
  EXPECT_EQ(delegate->ipField->frame().width, 160);

  // Index of the row in the main stack, and the gap between its items.
  const struct {
    size_t row;
    double spacing;
  } rows[] = {{1, 8}, {3, 8}, {4, 10}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const auto& items = row(r.row)->arrangedSubviews();
    // With a single item no gap would be compared. The status row reaches two only because the
    // spinner was shown above.
    ASSERT_GE(items.size(), 2u);
    double right = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      const ui::Rect at = items[i]->frame();
      EXPECT_EQ(at.x, i == 0 ? 0 : right + r.spacing);
      // Half the spare height is rounded down to a whole number: an item 16 high in a row 21 high
      // has 5 to spare and sits at 2, not 2.5.
      EXPECT_EQ(at.y, std::floor((row(r.row)->frame().height - at.height) / 2)) << "centred";
      right = at.x + at.width;
    }
    EXPECT_EQ(row(r.row)->frame().width, right);
  }
}

// The lambda makes the case name the suffix of the test's name, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowLayoutTest,
                         ::testing::Values(LayoutCase{"Built", {}},
                                           LayoutCase{"Minimum", {440, 280}},
                                           LayoutCase{"Large", {1600, 1000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hidden view takes no room, and the spinner shown again takes it back.
TEST_F(WindowTest, AHiddenSpinnerTakesNoRoomInItsRow) {
  ui::Window& window = *delegate->window;
  window.makeKeyAndOrderFront();
  const double alone = row(1)->frame().width;
  // Equal to the label alone, so the hidden spinner takes away its gap as well as its own width.
  EXPECT_EQ(alone, delegate->statusLabel->frame().width);
  delegate->progressIndicator->setHidden(false);
  // Resizing to a size other than the built 480 x 290 brings a new layout, so the frames read
  // below count the spinner in.
  ui::headless::resizeWindow(window, ui::Size{500, 300});
  // The row's gap of 8 and the spinner's 16.
  EXPECT_EQ(row(1)->frame().width, alone + 8 + 16);
  EXPECT_EQ(delegate->progressIndicator->frame().width, 16) << "the small size";
}

// What the content needs: the widest row and the margins, and at a width the
// stack's height and its top margin; the wrapping detail label widens nothing.
TEST_F(WindowTest, ContentFittingSizeIsTheStackAndItsMargins) {
  ui::Window& window = *delegate->window;
  // The row widths measured below are read from frames, so the window is shown first.
  window.makeKeyAndOrderFront();
  double widest = 0;
  for (size_t i = 0; i < 5; ++i) {
    // Item 2, the detail label, is skipped: it is as wide as the stack and would hide the width
    // that the rows really need.
    if (i != 2) widest = std::max(widest, item(i)->frame().width);
  }
  // Far longer than a line of the window, so a label that did not wrap would push the fitting
  // width up.
  delegate->detailLabel->setStringValue(std::string(400, 'x'));
  // Without a given width the natural one is asked for: the widest row plus 28 on both sides.
  EXPECT_EQ(ui::backend::contentFittingSize(window, std::nullopt).width, widest + 56);
  // The long text has changed the label's height, so the frames are brought up to date before the
  // stack's height is read. The window still has its built width, 480, the same width as the one
  // asked about next.
  ui::backend::layOutWindow(window);
  // Only the top margin is added, as no constraint ties the stack to the content's bottom.
  EXPECT_EQ(ui::backend::contentFittingSize(window, 480).height, 28 + mainStack->frame().height);
}

TEST_F(WindowTest, WidgetsSitInTheirRowsInOrder) {
  EXPECT_EQ(item(2), delegate->detailLabel);
  EXPECT_THAT(row(1)->arrangedSubviews(),
              ElementsAre(std::static_pointer_cast<ui::View>(delegate->statusLabel),
                          std::static_pointer_cast<ui::View>(delegate->progressIndicator)));
  const auto& address = row(3)->arrangedSubviews();
  ASSERT_EQ(address.size(), 3u);
  EXPECT_EQ(address[1], delegate->ipField);
  EXPECT_EQ(address[2], delegate->saveIPButton);
  const auto& buttons = row(4)->arrangedSubviews();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0], delegate->actionButton);
  EXPECT_EQ(buttons[2], delegate->uninstallButton);
  // The middle button is known only by its position, so this checks that a button stands there at
  // all.
  EXPECT_NE(openLogsButton(), nullptr);
}

TEST_F(WindowTest, StacksHaveTheirOrientationAlignmentAndSpacing) {
  struct StackCase {
    const char* name;
    std::shared_ptr<ui::StackView> stack;
    ui::Orientation orientation;
    ui::StackAlignment alignment;
    double spacing;
  };
  // The button row expects Default because buildWindow sets no alignment on it, unlike the other
  // stacks.
  const StackCase cases[] = {
      {"status row", row(1), ui::Orientation::Horizontal, ui::StackAlignment::CenterY, 8},
      {"address row", row(3), ui::Orientation::Horizontal, ui::StackAlignment::CenterY, 8},
      {"button row", row(4), ui::Orientation::Horizontal, ui::StackAlignment::Default, 10},
      {"main stack", mainStack, ui::Orientation::Vertical, ui::StackAlignment::Leading, 14},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stack->orientation(), c.orientation);
    EXPECT_EQ(c.stack->alignment(), c.alignment);
    EXPECT_EQ(c.stack->spacing(), c.spacing);
  }
}

TEST_F(WindowTest, LabelsHaveTheirTextsFontsAndColours) {
  struct LabelCase {
    const char* name;
    std::shared_ptr<ui::TextField> label;
    ui::TextFieldKind kind;
    std::string text;
    ui::Font font;
    ui::SystemColor color;
  };
  // Where buildWindow sets no font or colour, the row holds the widget's own default: size 13
  // regular for the detail, the Label colour for the other three.
  const LabelCase cases[] = {
      {"title", titleLabel(), ui::TextFieldKind::Label, "Tessara Node",
       ui::Font::systemFont(24, ui::FontWeight::Semibold), ui::SystemColor::Label},
      {"status", delegate->statusLabel, ui::TextFieldKind::Label, "Checking node status...",
       ui::Font::systemFont(16, ui::FontWeight::Medium), ui::SystemColor::Label},
      {"detail", delegate->detailLabel, ui::TextFieldKind::WrappingLabel, "",
       ui::Font::systemFont(13, ui::FontWeight::Regular), ui::SystemColor::SecondaryLabel},
      {"caption", addressCaption(), ui::TextFieldKind::Label,
       "Coordinator IP:", ui::Font::systemFont(13, ui::FontWeight::Medium), ui::SystemColor::Label},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops before the dereferences below, since as() gives null for a view of the wrong kind.
    ASSERT_TRUE(c.label);
    EXPECT_EQ(c.label->kind(), c.kind);
    EXPECT_EQ(c.label->stringValue(), c.text);
    EXPECT_EQ(c.label->font(), c.font);
    EXPECT_EQ(c.label->textColor(), c.color);
    EXPECT_FALSE(c.label->isEditable());
  }
}

TEST_F(WindowTest, SpinnerIsSmallSpinningAndInvisibleUntilAWorkflowShowsIt) {
  const ui::ProgressIndicator& spinner = *delegate->progressIndicator;
  EXPECT_EQ(spinner.style(), ui::ProgressStyle::Spinning);
  EXPECT_EQ(spinner.controlSize(), ui::ControlSize::Small);
  EXPECT_FALSE(spinner.isDisplayedWhenStopped());
  // Hidden and stopped are separate states; a workflow has to change both for the spinner to be
  // seen turning.
  EXPECT_TRUE(spinner.isHidden());
  EXPECT_FALSE(spinner.isAnimating());
}

TEST_F(WindowTest, AddressFieldIsAnEditableRoundedFieldOneHundredSixtyWide) {
  ui::TextField& field = *delegate->ipField;
  EXPECT_EQ(field.kind(), ui::TextFieldKind::Field);
  EXPECT_TRUE(field.isEditable());
  EXPECT_TRUE(field.isSelectable());
  EXPECT_EQ(field.bezelStyle(), ui::BezelStyle::Rounded);
  EXPECT_EQ(field.placeholderString(),
            std::string("e.g. 192.168.1.50 or ") + kDefaultCoordinatorHost);
  // ElementsAre also fixes the count: one width constraint and no other, with nullptr as there is
  // no second view.
  EXPECT_THAT(values(field.constraints()),
              ElementsAre(ConstraintValue{&field, ui::LayoutAttribute::Width, nullptr,
                                          ui::LayoutAttribute::Width, 160}));
}

TEST_F(WindowTest, AddressFieldShowsTheStoredAddressOrTheDefaultHost) {
  EXPECT_EQ(delegate->ipField->stringValue(), kDefaultCoordinatorHost) << "no file";

  // The extra key shows that the address is picked out of a config that holds other settings too.
  writeConfig(R"({"coordinator_ip": "10.1.2.3", "rpc_port": 50052})");
  ASSERT_NO_FATAL_FAILURE(build());
  EXPECT_EQ(delegate->ipField->stringValue(), "10.1.2.3") << "not installed, still shown";
}

TEST_F(WindowTest, MainStackHangsFromTheTopWithMarginsAndTheDetailSpansIt) {
  ui::View* content = delegate->window->contentView().get();
  ui::View* stack = mainStack.get();
  // Three constraints in the order they were activated, and none for the bottom: one added there
  // would fail this match.
  EXPECT_THAT(values(mainStack->constraints()),
              ElementsAre(ConstraintValue{stack, ui::LayoutAttribute::Leading, content,
                                          ui::LayoutAttribute::Leading, 28},
                          ConstraintValue{stack, ui::LayoutAttribute::Trailing, content,
                                          ui::LayoutAttribute::Trailing, -28},
                          ConstraintValue{stack, ui::LayoutAttribute::Top, content,
                                          ui::LayoutAttribute::Top, 28}));
  EXPECT_THAT(values(delegate->detailLabel->constraints()),
              ElementsAre(ConstraintValue{delegate->detailLabel.get(), ui::LayoutAttribute::Width,
                                          stack, ui::LayoutAttribute::Width, 0}));
  // A constraint is listed on its first view, here the stack, so the content has none of its own.
  EXPECT_THAT(content->constraints(), IsEmpty());
}

TEST_F(WindowTest, ButtonsAreRoundedEnabledAndOnlyTheActionTakesReturn) {
  struct ButtonCase {
    const char* name;
    std::shared_ptr<ui::Button> button;
    std::string title;
    std::string keyEquivalent;
  };
  // The action button has no title yet because no status refresh has run; the carriage return is
  // its key equivalent, and an empty string means no key.
  const ButtonCase cases[] = {
      {"save", delegate->saveIPButton, "Save", ""},
      {"action", delegate->actionButton, "", "\r"},
      {"open logs", openLogsButton(), "Open Logs", ""},
      {"uninstall", delegate->uninstallButton, "Uninstall & Reset...", ""},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.button);
    EXPECT_EQ(c.button->title(), c.title);
    EXPECT_EQ(c.button->keyEquivalent(), c.keyEquivalent);
    EXPECT_EQ(c.button->bezelStyle(), ui::BezelStyle::Rounded);
    EXPECT_TRUE(c.button->isEnabled());
  }
}

// Each button reaches its own action on the delegate.
TEST_F(WindowTest, OpenLogsButtonOpensTheLogFolder) {
  openLogsButton()->performClick();
  EXPECT_THAT(ui::headless::openedFolders(), ElementsAre(world.homePath(service::kLogFolder)));
}

TEST_F(WindowTest, SaveButtonStoresTheTypedAddress) {
  // The blanks around the address are typed on purpose: the stored value must come back without
  // them.
  ui::headless::typeText(*delegate->ipField, " 10.0.0.5 ");
  delegate->saveIPButton->performClick();
  EXPECT_EQ(delegate->readConfigIP(), "10.0.0.5");
  // Shows that the click did not land on the action of Open Logs.
  EXPECT_THAT(ui::headless::openedFolders(), IsEmpty());
}

TEST_F(WindowTest, ActionButtonStartsAStoppedNode) {
  // With a property list in place but no running service, the action button's toggle means start
  // rather than install.
  world.installNodePlist();
  delegate->actionButton->performClick();
  // Contains accepts other commands around this one; gui/501 is the launchd domain of the
  // logged-in user with id 501.
  EXPECT_THAT(world.runs(), Contains(run("launchctl", {"bootstrap", "gui/501",
                                                       world.homePath(service::kNodePlistFile)})));
}

TEST_F(WindowTest, UninstallButtonAsksForConfirmationFirst) {
  world.installNodePlist();
  // Set before the click, because the modal alert is answered while performClick is still running.
  ui::headless::setNextModalAnswer(ui::kAlertFirstButtonReturn);  // "Cancel"
  delegate->uninstallButton->performClick();
  ASSERT_EQ(ui::headless::modalAlerts().size(), 1u);
  EXPECT_EQ(ui::headless::modalAlerts()[0].messageText, "Uninstall Tessara Node?");
  // Lets background and main-queue work finish first; otherwise an uninstall started by mistake
  // might not have run its commands yet when they are checked.
  ui::headless::settle();
  EXPECT_THAT(world.runs(), IsEmpty()) << "cancelled";
  EXPECT_TRUE(platform::fileExists(world.homePath(service::kNodePlistFile)));
}

// Open Logs asks the workspace whatever became of the folder.
struct OpenLogsCase {
  const char* name;
  // Runs before Open Logs to prepare the home folder. Both members are plain function pointers, so
  // the lambdas given for them cannot capture anything and get the world as an argument.
  void (*arrange)(const TestWorld& world);
  // Runs after Open Logs and looks at what became of the folder.
  void (*check)(const TestWorld& world);
};

void PrintTo(const OpenLogsCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenLogsTest : public WindowTest, public ::testing::WithParamInterface<OpenLogsCase> {};

TEST_P(OpenLogsTest, MakesTheFolderWhenItCanAndAlwaysAsksTheWorkspace) {
  GetParam().arrange(world);
  delegate->openLogs();
  GetParam().check(world);
  // One request for the same folder is expected in every case, even when the folder could not be
  // made.
  EXPECT_THAT(ui::headless::openedFolders(), ElementsAre(world.homePath(service::kLogFolder)));
  // A folder that cannot be made is not reported to the user by a sheet or an alert.
  EXPECT_THAT(ui::headless::sheets(), IsEmpty());
  EXPECT_THAT(ui::headless::modalAlerts(), IsEmpty());
}

const char* const kOldLog = "Library/Logs/Tessara/node-installer.log";

INSTANTIATE_TEST_SUITE_P(
    All, OpenLogsTest,
    ::testing::Values(
        OpenLogsCase{"MissingWithParents", [](const TestWorld&) {},
                     [](const TestWorld& w) {
                       // The case arranges nothing, so missing parent folders have to be made
                       // along with the log folder.
                       EXPECT_TRUE(platform::isDirectory(w.homePath(service::kLogFolder)));
                     }},
        OpenLogsCase{"ExistingUnchanged",
                     [](const TestWorld& w) { writeFileForTest(w.homePath(kOldLog), "old\n"); },
                     [](const TestWorld& w) {
                       // Making a folder that is already there must leave its contents alone.
                       EXPECT_EQ(platform::readFile(w.homePath(kOldLog)), "old\n");
                     }},
        OpenLogsCase{"CannotBeMade",
                     [](const TestWorld& w) { writeFileForTest(w.homePath("Library"), "plain"); },
                     [](const TestWorld& w) {
                       // A plain file where the parent folder should be blocks the creation; it
                       // must be neither replaced nor changed.
                       EXPECT_EQ(platform::readFile(w.homePath("Library")), "plain");
                       EXPECT_FALSE(platform::fileExists(w.homePath(service::kLogFolder)));
                     }}),
    [](const ::testing::TestParamInfo<OpenLogsCase>& info) { return info.param.name; });

}  // namespace

}  // namespace app
