// Alerts on NSAlert: the application-modal alert runs AppKit's modal loop
// (in which the default run-loop mode, and so the timers, wait) and answers
// by button position, 1000 for the first; a sheet is shown on its window
// through compat.h and returns at once. Escape answers as the "Cancel"
// button does, as AppKit has it.
#include <algorithm>
#include <vector>

#include "platform/appkit/appkit_backend.h"
#include "platform/appkit/compat.h"
#include "platform/ui_backend.h"

namespace {

std::vector<ui::appkit::OpenAlert>& open() {
  static auto* alerts = new std::vector<ui::appkit::OpenAlert>();
  return *alerts;
}

void forget(NSAlert* alert) {
  auto& alerts = open();
  alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                              [alert](const auto& shown) { return shown.alert == alert; }),
               alerts.end());
}

NSAlert* makeAlert(const ui::Alert& alert) {
  NSAlert* native = [[NSAlert alloc] init];
  [native setAlertStyle:(NSAlertStyle)alert.alertStyle];
  [native setMessageText:ui::appkit::nsString(alert.messageText)];
  [native setInformativeText:ui::appkit::nsString(alert.informativeText)];
  for (const std::string& title : alert.buttons) {
    NSButton* button = [native addButtonWithTitle:ui::appkit::nsString(title)];
    // The first button keeps Return; a "Cancel" after it takes Escape.
    if (title == "Cancel" && [[native buttons] count] > 1) [button setKeyEquivalent:@"\033"];
  }
  return native;
}

}  // namespace

// Lets a sheet's alert go once it is answered.
@interface NMSheetEnd : NSObject
- (void)sheetAnswered:(NSAlert*)alert;
@end

@implementation NMSheetEnd
- (void)sheetAnswered:(NSAlert*)alert {
  forget(alert);
  [alert autorelease];
  [self autorelease];
}
@end

namespace ui::appkit {

const std::vector<OpenAlert>& openAlerts() {
  return open();
}

bool hasOpenSheet(const Window& window) {
  const auto& alerts = open();
  return std::any_of(alerts.begin(), alerts.end(),
                     [&window](const auto& shown) { return shown.sheetWindow == &window; });
}

}  // namespace ui::appkit

namespace ui::backend {

int alertRunModal(Alert& alert) {
  appkit::requireAppKit();
  NSAlert* native = makeAlert(alert);
  open().push_back({native, nullptr, [native window]});
  appkit::compat::keepModalAlertKey(native);
  const NSInteger answer = [native runModal];
  forget(native);
  [native release];
  return static_cast<int>(answer);
}

void alertBeginSheet(Alert& alert, Window& window) {
  NSAlert* native = makeAlert(alert);
  NSWindow* shown = appkit::compat::beginSheet(
      native, appkit::nsWindowOf(window), [[NMSheetEnd alloc] init], @selector(sheetAnswered:));
  open().push_back({native, &window, shown});
}

}  // namespace ui::backend
