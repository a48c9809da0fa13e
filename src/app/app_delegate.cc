#include "app/app_delegate.h"

#include <utility>

AppDelegate::AppDelegate(Environment environment) : env(std::move(environment)), service(env) {}
