// PLACEHOLDER until the workflows are built.
#include "app/app_delegate.h"

void AppDelegate::toggleNode() {}
void AppDelegate::installNode() {}
bool AppDelegate::runInstallScript() { return false; }
void AppDelegate::killOrphanRpcWorkers() {}
void AppDelegate::confirmUninstall() {}
void AppDelegate::performUninstall() {}
