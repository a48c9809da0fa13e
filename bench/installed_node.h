// A temporary home with the node installed the way a user gets it: the
// carried install script run from the built bundle, which lays the node down
// and starts its agent through the carried launchctl stand-in, so that
// `launchctl print` of the node's service reports it running.
//
// While the object lives, HOME of this process names that home, so that every
// program the benchmark starts (the stand-in above all) finds the node there.
// The destructor boots the service out (ending the agent), restores HOME and
// removes the home. One at a time, on the benchmark thread.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "support/test_env.h"

class InstalledNode {
 public:
  // Installs the node; ends the process with a message when that fails.
  InstalledNode();
  ~InstalledNode();
  InstalledNode(const InstalledNode&) = delete;
  InstalledNode& operator=(const InstalledNode&) = delete;

  // The temporary home, the real user id, the built bundle and its stand-in.
  const platform::Environment& env() const { return env_; }
  // "gui/<uid>/com.tessara.node".
  std::string serviceTarget() const;

 private:
  TempFolder root_;
  platform::Environment env_;
  std::optional<std::string> oldHome_;
};
