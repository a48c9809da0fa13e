#include "app/failure_sheet.h"

namespace app {

void showCriticalSheet(ui::Window& window, const std::string& informativeText) {
  ui::Alert alert;
  alert.setAlertStyle(ui::AlertStyle::Critical);
  alert.setMessageText("Tessara Node");
  alert.setInformativeText(informativeText);
  alert.beginSheetModalForWindow(window);
}

}  // namespace app
