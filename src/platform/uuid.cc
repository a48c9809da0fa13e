// Random UUIDs from libuuid, kept apart from the Unicode services so that
// the file services (which name their temporary files with them) need no ICU.
#include <uuid/uuid.h>

#include "platform/text.h"

namespace platform {

std::string newUuidString() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_upper(uuid, text);
  return text;
}

}  // namespace platform
