// Host tool of a Windows build: linked with a program's resource tables, it writes them as a
// resource script and the icon files it names.
//   make_resource_script OUTPUT.rc ICON_FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/ui/common/afx_resource_script.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.rc ICON_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[2];
  for (const AfxResourceTable* table : AfxRegisteredResourceTables()) {
    for (const AfxIconResource& icon : table->icons) {
      const std::vector<std::uint8_t> file = AfxIconFileFromXpm(icon.xpm);
      if (file.empty()) {
        std::fprintf(stderr, "%s: icon %u: unreadable XPM data\n", argv[0], icon.id);
        return 1;
      }
      const std::string path = folder + "/icon_" + std::to_string(icon.id) + ".ico";
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
      if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
        return 1;
      }
    }
  }
  std::ofstream script(argv[1]);
  script << AfxResourceScript(AfxRegisteredResourceTables(), folder);
  if (!script) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
