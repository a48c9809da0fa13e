#include "app/failure_sheet.h"

void showCriticalSheet(Window& window, const std::string& informativeText) {
  Alert alert;
  alert.setAlertStyle(AlertStyle::Critical);
  alert.setMessageText("Tessara Node");
  alert.setInformativeText(informativeText);
  alert.beginSheetModalForWindow(window);
}
