// Text from the user or a file, made safe to print on a terminal: control
// characters, which a terminal would act on (escape sequences, a carriage
// return that hides what came before), are written as escapes instead.
// A pure function; any thread.
#pragma once

#include <string>

namespace cli {

// `text` with each C0 control character, DEL and each C1 control character
// (U+0080 to U+009F) written as a C escape: \n, \r, \t and the other named
// ones, else \xHH for C0 and DEL and \u00HH for C1; a backslash is written
// \\ so that every escape reads back one way. Bytes that are not UTF-8 are
// written \xHH too. Everything else is kept as it is.
std::string printable(const std::string& text);

}  // namespace cli
