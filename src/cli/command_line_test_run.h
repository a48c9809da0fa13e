// Running tessara-node in-process for a test: its arguments, an environment
// and what is typed, and what it answered and printed.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"

namespace cli {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// `opened` gets each folder the program hands to the file browser, `held`
// where in the input it was when it held the signals (-1: at its end).
inline Outcome runToolForTest(const std::vector<std::string>& arguments,
                              const platform::Environment& env, const std::string& input = "",
                              bool terminal = false,
                              std::function<void(const std::string&)> opened = nullptr,
                              std::function<void(int)> held = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Console console{in,
                  out,
                  err,
                  terminal,
                  false,
                  [opened = std::move(opened)](const std::string& folder) {
                    if (opened) opened(folder);
                    return true;
                  },
                  [held = std::move(held), &in] {
                    if (held) held(in.tellg() == std::streampos(-1) ? -1 : int(in.tellg()));
                  },
                  nullptr};
  int status = runCommandLine(arguments, env, console);
  return {status, out.str(), err.str()};
}

}  // namespace cli
