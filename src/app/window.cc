// The main window: every widget, its fonts, sizes and layout, and the Open
// Logs action.
#include <memory>

#include "app/app_delegate.h"
#include "config/coordinator.h"
#include "platform/files.h"
#include "service/node_files.h"

namespace app {

namespace {

// A button action that reaches the delegate without keeping it alive.
ui::Button::Action send(const std::shared_ptr<AppDelegate>& delegate,
                        void (AppDelegate::*action)()) {
  // The delegate reaches the button through its members and its window, and the button holds this
  // action, so capturing a shared_ptr here would close a cycle that is never freed.
  std::weak_ptr<AppDelegate> weak = delegate;
  return [weak, action] {
    // lock() holds the delegate for the length of the call, so an action that drops the last
    // outside reference still finishes on a live object. Once the delegate is gone, a click does
    // nothing.
    if (auto self = weak.lock()) ((*self).*action)();
  };
}

}  // namespace

// Needs a delegate already owned by a shared_ptr: shared_from_this throws std::bad_weak_ptr
// otherwise, which rules out a call from the constructor. Widgets that the workflows change later
// are kept in members; the others are reached only through the view tree. The window is left
// unshown.
void AppDelegate::buildWindow() {
  std::shared_ptr<AppDelegate> self = shared_from_this();

  window = ui::Window::make(ui::Rect{0, 0, 480, 290}, ui::kWindowTitled | ui::kWindowClosable |
                                                          ui::kWindowMiniaturizable |
                                                          ui::kWindowResizable);
  window->setTitle("Tessara Node");
  window->setMinSize(ui::Size{440, 280});
  window->center();

  auto titleLabel = ui::TextField::labelWithString("Tessara Node");
  titleLabel->setFont(ui::Font::systemFont(24, ui::FontWeight::Semibold));

  statusLabel = ui::TextField::labelWithString("Checking node status...");
  statusLabel->setFont(ui::Font::systemFont(16, ui::FontWeight::Medium));

  progressIndicator = ui::ProgressIndicator::make();
  progressIndicator->setStyle(ui::ProgressStyle::Spinning);
  progressIndicator->setControlSize(ui::ControlSize::Small);
  progressIndicator->setDisplayedWhenStopped(false);
  // Hiding does more than not drawing when stopped: a hidden view gives up its room, so the row is
  // just as wide as the status text until the spinner is shown.
  progressIndicator->setHidden(true);
  progressIndicator->setAccessibilityLabel("Progress");

  auto statusRow = ui::StackView::stackViewWithViews({statusLabel, progressIndicator});
  statusRow->setOrientation(ui::Orientation::Horizontal);
  statusRow->setAlignment(ui::StackAlignment::CenterY);
  statusRow->setSpacing(8);

  detailLabel = ui::TextField::wrappingLabelWithString("");
  detailLabel->setTextColor(ui::SystemColor::SecondaryLabel);

  auto addressCaption = ui::TextField::labelWithString("Coordinator IP:");
  addressCaption->setFont(ui::Font::systemFont(13, ui::FontWeight::Medium));

  ipField = ui::TextField::make();
  // The stored address is read once, during the build; without a config file the field starts with
  // the default host.
  ipField->setStringValue(readConfigIP());
  ipField->setEditable(true);
  ipField->setSelectable(true);
  ipField->setBezelStyle(ui::BezelStyle::Rounded);
  ipField->setPlaceholderString(std::string("e.g. 192.168.1.50 or ") + kDefaultCoordinatorHost);
  // The caption beside it is a label of its own; a screen reader names the
  // field by this.
  ipField->setAccessibilityLabel("Coordinator IP");
  ipField->widthAnchor().constraintEqualToConstant(160).setActive(true);

  saveIPButton = ui::Button::buttonWithTitle("Save", send(self, &AppDelegate::saveIP));
  saveIPButton->setBezelStyle(ui::BezelStyle::Rounded);

  auto addressRow = ui::StackView::stackViewWithViews({addressCaption, ipField, saveIPButton});
  addressRow->setOrientation(ui::Orientation::Horizontal);
  addressRow->setAlignment(ui::StackAlignment::CenterY);
  addressRow->setSpacing(8);

  // The title stays empty until a status refresh fills it in, for example with "Install Node".
  actionButton = ui::Button::buttonWithTitle("", send(self, &AppDelegate::toggleNode));
  actionButton->setBezelStyle(ui::BezelStyle::Rounded);
  actionButton->setKeyEquivalent("\r");

  auto openLogsButton =
      ui::Button::buttonWithTitle("Open Logs", send(self, &AppDelegate::openLogs));
  openLogsButton->setBezelStyle(ui::BezelStyle::Rounded);

  uninstallButton = ui::Button::buttonWithTitle("Uninstall & Reset...",
                                                send(self, &AppDelegate::confirmUninstall));
  uninstallButton->setBezelStyle(ui::BezelStyle::Rounded);

  auto buttonRow =
      ui::StackView::stackViewWithViews({actionButton, openLogsButton, uninstallButton});
  buttonRow->setOrientation(ui::Orientation::Horizontal);
  buttonRow->setSpacing(10);

  auto mainStack = ui::StackView::stackViewWithViews(
      {titleLabel, statusRow, detailLabel, addressRow, buttonRow});
  mainStack->setOrientation(ui::Orientation::Vertical);
  mainStack->setAlignment(ui::StackAlignment::Leading);
  mainStack->setSpacing(14);

  // Without a content view the widgets exist in the members but are attached to no window.
  std::shared_ptr<ui::View> content = window->contentView();
  if (!content) return;
  content->addSubview(mainStack);
  // The constants are offsets from the content's edges, so the trailing one is negative: at a
  // width of 480 the stack runs from 28 to 452 and is 424 wide. The bottom is left free, so extra
  // window height stays below the buttons. The detail label takes its wrapping width from the
  // stack.
  ui::LayoutConstraint::activateConstraints({
      mainStack->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 28),
      mainStack->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -28),
      mainStack->topAnchor().constraintEqualToAnchor(content->topAnchor(), 28),
      detailLabel->widthAnchor().constraintEqualToAnchor(mainStack->widthAnchor()),
  });
}

// Makes the folder first so that a user without logs still gets a folder to look at.
void AppDelegate::openLogs() {
  std::string folder = env.homePath(service::kLogFolder);
  platform::createDirectories(folder);  // a folder that cannot be made is passed over
  ui::Workspace::shared().openURL(folder);
}

}  // namespace app
