// The freshly built main window, its button actions and Open Logs, on the
// headless back end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_delegate.h"
#include "config/coordinator.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "service/node_files.h"
#include "support/test_env.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A constraint as one comparable value: first, its attribute, second, its
// attribute (meaningless without a second view) and the constant.
using ConstraintValue = std::tuple<View*, LayoutAttribute, View*, LayoutAttribute, double>;

std::vector<ConstraintValue> values(const std::vector<LayoutConstraint>& constraints) {
  std::vector<ConstraintValue> out;
  for (const LayoutConstraint& c : constraints) {
    LayoutAttribute second = c.second != nullptr ? c.secondAttribute : LayoutAttribute::Width;
    out.emplace_back(c.first, c.firstAttribute, c.second, second, c.constant);
  }
  return out;
}

template <typename T>
std::shared_ptr<T> as(const std::shared_ptr<View>& view) {
  auto cast = std::dynamic_pointer_cast<T>(view);
  EXPECT_TRUE(cast) << "unexpected kind of view";
  return cast;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    ASSERT_NO_FATAL_FAILURE(build());
  }

  void build() {
    delegate = std::make_shared<AppDelegate>(world.env);
    delegate->buildWindow();
    ASSERT_TRUE(delegate->window);
    ASSERT_EQ(delegate->window->contentView()->subviews().size(), 1u);
    mainStack = as<StackView>(delegate->window->contentView()->subviews()[0]);
    ASSERT_TRUE(mainStack);
    ASSERT_EQ(mainStack->arrangedSubviews().size(), 5u);
  }

  // The main stack's items: 0 title, 1 status row, 2 detail, 3 address row,
  // 4 button row.
  std::shared_ptr<View> item(size_t index) const { return mainStack->arrangedSubviews()[index]; }
  std::shared_ptr<StackView> row(size_t index) const { return as<StackView>(item(index)); }
  std::shared_ptr<TextField> titleLabel() const { return as<TextField>(item(0)); }
  std::shared_ptr<TextField> addressCaption() const {
    return as<TextField>(row(3)->arrangedSubviews().at(0));
  }
  std::shared_ptr<Button> openLogsButton() const {
    return as<Button>(row(4)->arrangedSubviews().at(1));
  }

  void writeConfig(const std::string& json) const {
    writeFileForTest(world.homePath(kAgentConfigFile), json);
  }

  TestWorld world;
  std::shared_ptr<AppDelegate> delegate;
  std::shared_ptr<StackView> mainStack;
};

TEST_F(WindowTest, WindowIsSizedTitledCentredAndNotYetShown) {
  const Window& window = *delegate->window;
  EXPECT_EQ(window.contentSize(), (Size{480, 290}));
  EXPECT_EQ(window.styleMask(), 15u);
  EXPECT_EQ(window.title(), "Tessara Node");
  EXPECT_EQ(window.minSize(), (Size{440, 280}));
  EXPECT_TRUE(window.isCentered());
  EXPECT_FALSE(window.isVisible()) << "the launch sequence shows it after the first refresh";
  EXPECT_THAT(world.runs(), IsEmpty()) << "building runs no command";
}

TEST_F(WindowTest, WidgetsSitInTheirRowsInOrder) {
  EXPECT_EQ(item(2), delegate->detailLabel);
  EXPECT_THAT(row(1)->arrangedSubviews(),
              ElementsAre(std::static_pointer_cast<View>(delegate->statusLabel),
                          std::static_pointer_cast<View>(delegate->progressIndicator)));
  const auto& address = row(3)->arrangedSubviews();
  ASSERT_EQ(address.size(), 3u);
  EXPECT_EQ(address[1], delegate->ipField);
  EXPECT_EQ(address[2], delegate->saveIPButton);
  const auto& buttons = row(4)->arrangedSubviews();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0], delegate->actionButton);
  EXPECT_EQ(buttons[2], delegate->uninstallButton);
  EXPECT_NE(openLogsButton(), nullptr);
}

TEST_F(WindowTest, StacksHaveTheirOrientationAlignmentAndSpacing) {
  struct StackCase {
    const char* name;
    std::shared_ptr<StackView> stack;
    Orientation orientation;
    StackAlignment alignment;
    double spacing;
  };
  const StackCase cases[] = {
      {"status row", row(1), Orientation::Horizontal, StackAlignment::CenterY, 8},
      {"address row", row(3), Orientation::Horizontal, StackAlignment::CenterY, 8},
      {"button row", row(4), Orientation::Horizontal, StackAlignment::Default, 10},
      {"main stack", mainStack, Orientation::Vertical, StackAlignment::Leading, 14},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stack->orientation(), c.orientation);
    EXPECT_EQ(c.stack->alignment(), c.alignment);
    EXPECT_EQ(c.stack->spacing(), c.spacing);
  }
  EXPECT_FALSE(mainStack->translatesAutoresizingMaskIntoConstraints());
}

TEST_F(WindowTest, LabelsHaveTheirTextsFontsAndColours) {
  struct LabelCase {
    const char* name;
    std::shared_ptr<TextField> label;
    TextFieldKind kind;
    std::string text;
    Font font;
    SystemColor color;
  };
  const LabelCase cases[] = {
      {"title", titleLabel(), TextFieldKind::Label, "Tessara Node",
       Font::systemFont(24, FontWeight::Semibold), SystemColor::Label},
      {"status", delegate->statusLabel, TextFieldKind::Label, "Checking node status...",
       Font::systemFont(16, FontWeight::Medium), SystemColor::Label},
      {"detail", delegate->detailLabel, TextFieldKind::WrappingLabel, "",
       Font::systemFont(13, FontWeight::Regular), SystemColor::SecondaryLabel},
      {"caption", addressCaption(), TextFieldKind::Label,
       "Coordinator IP:", Font::systemFont(13, FontWeight::Medium), SystemColor::Label},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.label);
    EXPECT_EQ(c.label->kind(), c.kind);
    EXPECT_EQ(c.label->stringValue(), c.text);
    EXPECT_EQ(c.label->font(), c.font);
    EXPECT_EQ(c.label->textColor(), c.color);
    EXPECT_FALSE(c.label->isEditable());
  }
}

TEST_F(WindowTest, SpinnerIsSmallSpinningAndInvisibleUntilAWorkflowShowsIt) {
  const ProgressIndicator& spinner = *delegate->progressIndicator;
  EXPECT_EQ(spinner.style(), ProgressStyle::Spinning);
  EXPECT_EQ(spinner.controlSize(), ControlSize::Small);
  EXPECT_FALSE(spinner.isDisplayedWhenStopped());
  EXPECT_TRUE(spinner.isHidden());
  EXPECT_FALSE(spinner.isAnimating());
}

TEST_F(WindowTest, AddressFieldIsAnEditableRoundedFieldOneHundredSixtyWide) {
  TextField& field = *delegate->ipField;
  EXPECT_EQ(field.kind(), TextFieldKind::Field);
  EXPECT_TRUE(field.isEditable());
  EXPECT_TRUE(field.isSelectable());
  EXPECT_EQ(field.bezelStyle(), BezelStyle::Rounded);
  EXPECT_EQ(field.placeholderString(),
            std::string("e.g. 192.168.1.50 or ") + kDefaultCoordinatorHost);
  EXPECT_THAT(values(field.constraints()),
              ElementsAre(ConstraintValue{&field, LayoutAttribute::Width, nullptr,
                                          LayoutAttribute::Width, 160}));
}

TEST_F(WindowTest, AddressFieldShowsTheStoredAddressOrTheDefaultHost) {
  EXPECT_EQ(delegate->ipField->stringValue(), kDefaultCoordinatorHost) << "no file";

  writeConfig(R"({"coordinator_ip": "10.1.2.3", "rpc_port": 50052})");
  ASSERT_NO_FATAL_FAILURE(build());
  EXPECT_EQ(delegate->ipField->stringValue(), "10.1.2.3") << "not installed, still shown";
}

TEST_F(WindowTest, MainStackHangsFromTheTopWithMarginsAndTheDetailSpansIt) {
  View* content = delegate->window->contentView().get();
  View* stack = mainStack.get();
  EXPECT_THAT(
      values(mainStack->constraints()),
      ElementsAre(
          ConstraintValue{stack, LayoutAttribute::Leading, content, LayoutAttribute::Leading, 28},
          ConstraintValue{stack, LayoutAttribute::Trailing, content, LayoutAttribute::Trailing,
                          -28},
          ConstraintValue{stack, LayoutAttribute::Top, content, LayoutAttribute::Top, 28}));
  EXPECT_THAT(values(delegate->detailLabel->constraints()),
              ElementsAre(ConstraintValue{delegate->detailLabel.get(), LayoutAttribute::Width,
                                          stack, LayoutAttribute::Width, 0}));
  EXPECT_THAT(content->constraints(), IsEmpty());
}

TEST_F(WindowTest, ButtonsAreRoundedEnabledAndOnlyTheActionTakesReturn) {
  struct ButtonCase {
    const char* name;
    std::shared_ptr<Button> button;
    std::string title;
    std::string keyEquivalent;
  };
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
    EXPECT_EQ(c.button->bezelStyle(), BezelStyle::Rounded);
    EXPECT_TRUE(c.button->isEnabled());
  }
}

// Each button reaches its own action on the delegate.
TEST_F(WindowTest, OpenLogsButtonOpensTheLogFolder) {
  openLogsButton()->performClick();
  EXPECT_THAT(headless::openedFolders(), ElementsAre(world.homePath(kLogFolder)));
}

TEST_F(WindowTest, SaveButtonStoresTheTypedAddress) {
  delegate->ipField->backendSetText(" 10.0.0.5 ");
  delegate->saveIPButton->performClick();
  EXPECT_EQ(delegate->readConfigIP(), "10.0.0.5");
  EXPECT_THAT(headless::openedFolders(), IsEmpty());
}

TEST_F(WindowTest, ActionButtonStartsAStoppedNode) {
  world.installNodePlist();
  delegate->actionButton->performClick();
  EXPECT_THAT(world.runs(),
              Contains(run("launchctl", {"bootstrap", "gui/501", world.homePath(kNodePlistFile)})));
}

TEST_F(WindowTest, UninstallButtonAsksForConfirmationFirst) {
  world.installNodePlist();
  headless::setNextModalAnswer(kAlertFirstButtonReturn);  // "Cancel"
  delegate->uninstallButton->performClick();
  ASSERT_EQ(headless::modalAlerts().size(), 1u);
  EXPECT_EQ(headless::modalAlerts()[0].messageText, "Uninstall Tessara Node?");
  headless::settle();
  EXPECT_THAT(world.runs(), IsEmpty()) << "cancelled";
  EXPECT_TRUE(fileExists(world.homePath(kNodePlistFile)));
}

// Open Logs asks the workspace whatever became of the folder.
struct OpenLogsCase {
  const char* name;
  void (*arrange)(const TestWorld& world);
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
  EXPECT_THAT(headless::openedFolders(), ElementsAre(world.homePath(kLogFolder)));
  EXPECT_THAT(headless::sheets(), IsEmpty());
  EXPECT_THAT(headless::modalAlerts(), IsEmpty());
}

const char* const kOldLog = "Library/Logs/Tessara/node-installer.log";

INSTANTIATE_TEST_SUITE_P(
    All, OpenLogsTest,
    ::testing::Values(
        OpenLogsCase{"MissingWithParents", [](const TestWorld&) {},
                     [](const TestWorld& w) { EXPECT_TRUE(isDirectory(w.homePath(kLogFolder))); }},
        OpenLogsCase{"ExistingUnchanged",
                     [](const TestWorld& w) { writeFileForTest(w.homePath(kOldLog), "old\n"); },
                     [](const TestWorld& w) { EXPECT_EQ(readFile(w.homePath(kOldLog)), "old\n"); }},
        OpenLogsCase{"CannotBeMade",
                     [](const TestWorld& w) { writeFileForTest(w.homePath("Library"), "plain"); },
                     [](const TestWorld& w) {
                       EXPECT_EQ(readFile(w.homePath("Library")), "plain");
                       EXPECT_FALSE(fileExists(w.homePath(kLogFolder)));
                     }}),
    [](const ::testing::TestParamInfo<OpenLogsCase>& info) { return info.param.name; });

}  // namespace
