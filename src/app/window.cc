// The main window: every widget, its fonts, sizes and layout, and the Open
// Logs action.
#include <memory>

#include "app/app_delegate.h"
#include "config/coordinator.h"
#include "platform/files.h"
#include "service/node_files.h"

namespace {

// A button action that reaches the delegate without keeping it alive.
Button::Action send(const std::shared_ptr<AppDelegate>& delegate, void (AppDelegate::*action)()) {
  std::weak_ptr<AppDelegate> weak = delegate;
  return [weak, action] {
    if (auto self = weak.lock()) ((*self).*action)();
  };
}

}  // namespace

void AppDelegate::buildWindow() {
  std::shared_ptr<AppDelegate> self = shared_from_this();

  window = Window::make(Rect{0, 0, 480, 290},
                        kWindowTitled | kWindowClosable | kWindowMiniaturizable | kWindowResizable);
  window->setTitle("Tessara Node");
  window->setMinSize(Size{440, 280});
  window->center();

  auto titleLabel = TextField::labelWithString("Tessara Node");
  titleLabel->setFont(Font::systemFont(24, FontWeight::Semibold));

  statusLabel = TextField::labelWithString("Checking node status...");
  statusLabel->setFont(Font::systemFont(16, FontWeight::Medium));

  progressIndicator = ProgressIndicator::make();
  progressIndicator->setStyle(ProgressStyle::Spinning);
  progressIndicator->setControlSize(ControlSize::Small);
  progressIndicator->setDisplayedWhenStopped(false);
  progressIndicator->setHidden(true);

  auto statusRow = StackView::stackViewWithViews({statusLabel, progressIndicator});
  statusRow->setOrientation(Orientation::Horizontal);
  statusRow->setAlignment(StackAlignment::CenterY);
  statusRow->setSpacing(8);

  detailLabel = TextField::wrappingLabelWithString("");
  detailLabel->setTextColor(SystemColor::SecondaryLabel);

  auto addressCaption = TextField::labelWithString("Coordinator IP:");
  addressCaption->setFont(Font::systemFont(13, FontWeight::Medium));

  ipField = TextField::make();
  ipField->setStringValue(readConfigIP());
  ipField->setEditable(true);
  ipField->setSelectable(true);
  ipField->setBezelStyle(BezelStyle::Rounded);
  ipField->setPlaceholderString(std::string("e.g. 192.168.1.50 or ") + kDefaultCoordinatorHost);
  ipField->widthAnchor().constraintEqualToConstant(160).setActive(true);

  saveIPButton = Button::buttonWithTitle("Save", send(self, &AppDelegate::saveIP));
  saveIPButton->setBezelStyle(BezelStyle::Rounded);

  auto addressRow = StackView::stackViewWithViews({addressCaption, ipField, saveIPButton});
  addressRow->setOrientation(Orientation::Horizontal);
  addressRow->setAlignment(StackAlignment::CenterY);
  addressRow->setSpacing(8);

  actionButton = Button::buttonWithTitle("", send(self, &AppDelegate::toggleNode));
  actionButton->setBezelStyle(BezelStyle::Rounded);
  actionButton->setKeyEquivalent("\r");

  auto openLogsButton = Button::buttonWithTitle("Open Logs", send(self, &AppDelegate::openLogs));
  openLogsButton->setBezelStyle(BezelStyle::Rounded);

  uninstallButton =
      Button::buttonWithTitle("Uninstall & Reset...", send(self, &AppDelegate::confirmUninstall));
  uninstallButton->setBezelStyle(BezelStyle::Rounded);

  auto buttonRow = StackView::stackViewWithViews({actionButton, openLogsButton, uninstallButton});
  buttonRow->setOrientation(Orientation::Horizontal);
  buttonRow->setSpacing(10);

  auto mainStack =
      StackView::stackViewWithViews({titleLabel, statusRow, detailLabel, addressRow, buttonRow});
  mainStack->setOrientation(Orientation::Vertical);
  mainStack->setAlignment(StackAlignment::Leading);
  mainStack->setSpacing(14);
  mainStack->setTranslatesAutoresizingMaskIntoConstraints(false);

  std::shared_ptr<View> content = window->contentView();
  if (!content) return;
  content->addSubview(mainStack);
  LayoutConstraint::activateConstraints({
      mainStack->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 28),
      mainStack->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -28),
      mainStack->topAnchor().constraintEqualToAnchor(content->topAnchor(), 28),
      detailLabel->widthAnchor().constraintEqualToAnchor(mainStack->widthAnchor()),
  });
}

void AppDelegate::openLogs() {
  std::string folder = env.homePath(kLogFolder);
  createDirectories(folder);  // a folder that cannot be made is passed over
  Workspace::shared().openURL(folder);
}
