// The one way a fuzz target reports a broken property: it names the property,
// shows the input's parts that matter, and aborts, which libFuzzer records as
// a crash and saves the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline void requireProperty(bool holds, const char* property, const std::string& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.c_str());
  std::abort();
}
