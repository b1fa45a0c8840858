/*
 * Builds the path by editing text alone, without checking that the help file exists.
 */
#include "platform/ui/common/afx_help_file.h"

#include "platform/ui/core/afx_core.h"

std::string AfxHelpFilePath() {
#ifdef _WIN32
  constexpr char kPathSeparators[] = "\\/";
#else
  constexpr char kPathSeparators[] = "/";
#endif
  std::string file = AfxGetProgramPath();
  const auto slash = file.find_last_of(kPathSeparators);
  const auto dot = file.rfind('.');
  // A dot before the last separator belongs to a folder: /opt/v1.2/app becomes /opt/v1.2/app.HLP.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.erase(dot);
  return file + ".HLP";
}
