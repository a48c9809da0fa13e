// The one seam between the application and the machine it runs on.
//
// An Environment says where the current user's home folder is, which user
// the process runs as, which bundle the program was started from, where the
// external tools live, and which folder stands for the machine's root
// where system-wide files are read (managed preferences). The program uses Environment::builtIn();
// tests build one by hand with a temporary home and recording stand-ins for
// the tools. It is a plain value: copy it freely, from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bundle.h"

namespace platform {

struct Environment {
  std::string home;  // the current user's home folder, without a trailing slash
  uint32_t uid = 0;  // the real user id of the process
  Bundle bundle;     // the bundle of the running program
  // The machine's root folder, below which system-wide files such as
  // "Library/Managed Preferences" are looked for; a test's folder in tests.
  std::string rootFolder = "/";

  std::string launchctlPath = "/bin/launchctl";
  std::string bashPath = "/bin/bash";
  std::string pkillPath = "/usr/bin/pkill";
  std::string killallPath = "/usr/bin/killall";
  std::string tarPath = "/usr/bin/tar";  // which writes tessara-node diagnose's archive

  // The values of the running program: the home folder as the desktop reports
  // it, getuid(), the main bundle and the platform's tool paths.
  static Environment builtIn();

  // The launchd front end of this platform: "/bin/launchctl" where launchd
  // is, else the stand-in carried in the bundle's resources (set by the build).
  static std::string builtInLaunchctlPath(const Bundle& bundle);

  // `relative` below the home folder ("Library/Logs/Tessara").
  std::string homePath(const std::string& relative) const;

  // Whether the application may run `program`: true for a program outside
  // the bundle; one inside it must pass isTrustedBelow from the bundle folder
  // (nobody but this user or the system could have changed it or a folder on
  // its way).
  bool mayRun(const std::string& program) const;
  // Why mayRun() is false for `program` (trust.h's sentence), else absent.
  std::optional<std::string> runFault(const std::string& program) const;
  bool isInBundle(const std::string& path) const;
};

}  // namespace platform
