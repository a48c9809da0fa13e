// The built-in coordinator host name, shown by the address field's
// placeholder and used when no address is stored.
#pragma once

inline constexpr const char* kDefaultCoordinatorHost = "tessara-coordinator.local";
