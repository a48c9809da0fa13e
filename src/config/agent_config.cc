// PLACEHOLDER until the configuration file is built.
#include "app/app_delegate.h"
#include "config/coordinator.h"

std::string AppDelegate::readConfigIP() { return kDefaultCoordinatorHost; }
void AppDelegate::saveIP() {}
