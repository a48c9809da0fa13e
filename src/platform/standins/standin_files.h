// The few file services the stand-in programs need, kept apart from the
// application's platform layer so that the stand-ins depend on nothing but
// POSIX (and libplist or nlohmann/json). Synchronous, stateless functions.
#pragma once

#include <optional>
#include <string>

namespace standin {

// The whole file, or absent with errno telling why.
std::optional<std::string> readWholeFile(const std::string& path);

// Writes `bytes` to a new temporary file beside `path` and renames it over
// `path`, so readers see the old content or the new one, never a mix.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// Makes `path` and its missing parents with `mode` (before the umask); an
// existing folder is success.
bool makeFolders(const std::string& path, unsigned mode);

// `folder` and `relative` joined with one slash.
std::string joinPath(const std::string& folder, const std::string& relative);

// $HOME when set and not empty, else the user database's home of getuid().
std::string homeFolder();

}  // namespace standin
