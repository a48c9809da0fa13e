// The program: one application, one delegate, the platform's event loop.
#include <memory>

#include "app/app_delegate.h"

int main() {
  ui::Application& application = ui::Application::shared();
  auto delegate = std::make_shared<app::AppDelegate>();
  application.setActivationPolicy(ui::ActivationPolicy::Regular);
  application.setDelegate(delegate.get());  // the application does not own it
  application.run();
  application.setDelegate(nullptr);
  delegate.reset();
  return 0;
}
