#include "cli/system/node_access.h"

#include <unistd.h>

#include <cerrno>

namespace qm520cli {

bool SystemNodeAccess(const std::string& nodePath) {
  if (access(nodePath.c_str(), R_OK | W_OK) == 0) return true;
  return errno != EACCES && errno != EPERM;
}

}  // namespace qm520cli
