// The application's real window on AppKit under GNUstep: built by the
// delegate for a temporary home with no node installed, shown, and measured
// where the back end placed its views, also after a resize.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "platform/files.h"
#include "support/test_env.h"
#include "ui/appkit/appkit_backend.h"
#include "ui/appkit/appkit_test_support.h"
#include "ui/appkit/compat.h"

namespace {

using ui::appkit::nsViewOf;
using ui::appkit::nsWindowOf;

class AppKitAppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate = std::make_shared<app::AppDelegate>(world.env);
    delegate->applicationDidFinishLaunching();
    native = nsWindowOf(*delegate->window);
    ASSERT_TRUE(appkittest::waitUntil([&] { return [native isVisible] == YES; }));
  }
  void TearDown() override {
    delegate->window->close();
    delegate.reset();
  }

  // A view's frame in the content view's (flipped) coordinates.
  NSRect place(const ui::View& view) const {
    return [nsViewOf(view) convertRect:[nsViewOf(view) bounds] toView:[native contentView]];
  }
  ui::View& mainStack() const { return *delegate->window->contentView()->subviews().at(0); }

  // The main stack 28 in from the left, right and top; its rows 14 apart;
  // the detail label as wide as the stack; the field 160 wide.
  void expectLaidOut(double width) const {
    const NSRect frame = place(mainStack());
    EXPECT_EQ(frame.origin.x, 28);
    EXPECT_EQ(frame.origin.y, 28);
    EXPECT_EQ(frame.size.width, width - 56);
    EXPECT_EQ(place(*delegate->detailLabel).size.width, width - 56);
    double bottom = frame.origin.y;
    bool first = true;
    for (const auto& row : mainStack().subviews()) {
      const NSRect at = place(*row);
      EXPECT_EQ(at.origin.x, 28);
      if (!first) {
        EXPECT_EQ(at.origin.y - bottom, 14);
      }
      bottom = at.origin.y + at.size.height;
      first = false;
    }
    EXPECT_EQ(place(*delegate->ipField).size.width, 160);
  }

  TestWorld world;
  std::shared_ptr<app::AppDelegate> delegate;
  NMWindow* native = nil;
};

TEST_F(AppKitAppWindowTest, IsShownTitledSizedAndCentred) {
  EXPECT_EQ(ui::appkit::stdString([native title]), "Tessara Node");
  const NSSize content = [[native contentView] frame].size;
  EXPECT_EQ(content.width, 480);
  EXPECT_EQ(content.height, 290);
  EXPECT_EQ([native minSize].width, 440);
  EXPECT_EQ([native minSize].height, 280);
  const NSRect frame = [native frame];
  const NSRect screen = [[native screen] frame];
  EXPECT_NEAR(NSMidX(frame), NSMidX(screen), 1);
  // AppKit's centring puts a window a little above the middle.
  EXPECT_GE(NSMidY(frame), NSMidY(screen) - 1);
}

TEST_F(AppKitAppWindowTest, ShowsTheStatusOfAHomeWithoutTheNode) {
  auto* status = static_cast<NSTextField*>(nsViewOf(*delegate->statusLabel));
  EXPECT_EQ(ui::appkit::stdString([status stringValue]), "Setup required");
  EXPECT_TRUE([[status textColor] isEqual:[NSColor systemOrangeColor]]);
  auto* detail = static_cast<NSTextField*>(nsViewOf(*delegate->detailLabel));
  EXPECT_EQ(ui::appkit::stdString([detail stringValue]),
            "Click 'Install Node' to configure the background worker on this Mac.");
  EXPECT_TRUE([[detail textColor] isEqual:[NSColor secondaryLabelColor]]);
  auto* action = static_cast<NSButton*>(nsViewOf(*delegate->actionButton));
  EXPECT_EQ(ui::appkit::stdString([action title]), "Install Node");
  EXPECT_TRUE([action isEnabled]);
  EXPECT_EQ(ui::appkit::stdString([action keyEquivalent]), "\r");
  EXPECT_FALSE([static_cast<NSButton*>(nsViewOf(*delegate->uninstallButton)) isEnabled]);
  EXPECT_TRUE([nsViewOf(*delegate->progressIndicator) isHidden]);
  auto* field = static_cast<NSTextField*>(nsViewOf(*delegate->ipField));
  EXPECT_EQ(ui::appkit::stdString([field stringValue]), delegate->readConfigIP());
  EXPECT_EQ(ui::appkit::stdString([[field cell] placeholderString]),
            delegate->ipField->placeholderString());
  // The window keeps the keyboard itself: the field is not being edited.
  EXPECT_EQ([native firstResponder], native);
  EXPECT_EQ(delegate->window->firstResponder(), delegate->window.get());
}

// What VoiceOver says: the field's name, the spinner's, and every button's
// title, also once a title changes. GNUstep only keeps the labels; a Mac
// hands them to VoiceOver.
TEST_F(AppKitAppWindowTest, NamesEveryControlForVoiceOver) {
  using ui::appkit::compat::accessibilityLabel;
  EXPECT_EQ(accessibilityLabel(nsViewOf(*delegate->ipField)), "Coordinator IP");
  EXPECT_EQ(accessibilityLabel(nsViewOf(*delegate->progressIndicator)), "Progress");
  EXPECT_EQ(accessibilityLabel(nsViewOf(*delegate->statusLabel)), "");
  for (const auto* button :
       {&delegate->actionButton, &delegate->saveIPButton, &delegate->uninstallButton}) {
    EXPECT_FALSE((*button)->title().empty());
    EXPECT_EQ(accessibilityLabel(nsViewOf(**button)), (*button)->title());
  }
  delegate->actionButton->setTitle("Start Node");
  EXPECT_EQ(accessibilityLabel(nsViewOf(*delegate->actionButton)), "Start Node");
}

// AppKit places every view where the widget layer's layout put it: each
// shown view's NSView at its frame in its superview's.
void expectAtFrames(const ui::View& view) {
  for (const auto& child : view.subviews()) {
    if (child->isHidden()) continue;
    const NSRect at = [nsViewOf(*child) frame];
    EXPECT_EQ((ui::Rect{at.origin.x, at.origin.y, at.size.width, at.size.height}), child->frame());
    expectAtFrames(*child);
  }
}

TEST_F(AppKitAppWindowTest, EveryViewSitsAtItsFrame) {
  expectAtFrames(*delegate->window->contentView());
}

TEST_F(AppKitAppWindowTest, HangsTheStackFromTheTopWithItsMargins) {
  expectLaidOut(480);
  // The buttons stand in one row, 10 apart; the address row's items 8 apart.
  const NSRect action = place(*delegate->actionButton);
  const NSRect openLogs = place(*delegate->actionButton->superview()->subviews().at(1));
  const NSRect uninstall = place(*delegate->uninstallButton);
  EXPECT_EQ(openLogs.origin.y, action.origin.y);
  EXPECT_EQ(uninstall.origin.y, action.origin.y);
  EXPECT_EQ(NSMinX(openLogs) - NSMaxX(action), 10);
  EXPECT_EQ(NSMinX(uninstall) - NSMaxX(openLogs), 10);
  EXPECT_EQ(NSMinX(place(*delegate->saveIPButton)) - NSMaxX(place(*delegate->ipField)), 8);
  // A title of 24 points stands taller than the 16-point status line.
  EXPECT_GT(place(*mainStack().subviews().at(0)).size.height,
            place(*delegate->statusLabel).size.height);
}

TEST_F(AppKitAppWindowTest, KeepsItsMarginsWhenResizedAndLeavesTheBottomEmpty) {
  const double stackHeight = place(mainStack()).size.height;
  [native setContentSize:NSMakeSize(700, 420)];
  ASSERT_TRUE(appkittest::waitUntil([&] { return delegate->window->contentSize().width == 700; }));
  EXPECT_EQ(delegate->window->contentSize().height, 420);
  expectLaidOut(700);
  // Wider, the detail text needs no more lines; the stack stays at the top.
  EXPECT_LE(place(mainStack()).size.height, stackHeight);
}

TEST_F(AppKitAppWindowTest, LeavesAPictureOfTheWindow) {
  ASSERT_TRUE(platform::createDirectories(NM_ARTIFACT_DIR));
  const std::string path = std::string(NM_ARTIFACT_DIR) + "/node-manager-window.png";
  platform::removeItem(path);
  appkittest::waitUntil([] { return false; }, 0.3);  // its first frame
  const platform::ProcessResult taken =
      appkittest::run("/usr/bin/import", {"-window", "root", path});
  EXPECT_EQ(taken.status, 0) << taken.output;
  EXPECT_TRUE(platform::fileExists(path));
  std::printf("Picture of the screen with the window: %s\n", path.c_str());
}

}  // namespace
