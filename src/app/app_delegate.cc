#include "app/app_delegate.h"

#include <utility>

namespace app {

AppDelegate::AppDelegate(platform::Environment environment)
    : env(std::move(environment)), service(env) {}

}  // namespace app
