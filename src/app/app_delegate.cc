#include "app/app_delegate.h"

#include <utility>

AppDelegate::AppDelegate(platform::Environment environment)
    : env(std::move(environment)), service(env) {}
