#include "platform/ui/common/afx_resource_script.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool transparent = true;
};

bool ParseColor(const std::string& colorText, Rgb& color) {
  if (colorText == "None" || colorText == "none") return true;
  unsigned value = 0;
  if (colorText.size() != 7 || colorText[0] != '#' || std::sscanf(colorText.c_str() + 1, "%6x", &value) != 1) return false;
  color = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value), false};
  return true;
}

std::string StyleFlags(DWORD style) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(style));
  return text;
}

void WriteMenuItems(std::ostringstream& out, const std::vector<AfxMenuItem>& items, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const AfxMenuItem& item : items) {
    if (item.flags & MF_POPUP) {
      out << indent << "POPUP " << AfxResourceScriptString(item.text) << "\n" << indent << "BEGIN\n";
      WriteMenuItems(out, item.items, depth + 1);
      out << indent << "END\n";
    } else if (item.flags & MF_SEPARATOR) {
      out << indent << "MENUITEM SEPARATOR\n";
    } else {
      out << indent << "MENUITEM " << AfxResourceScriptString(item.text) << ", " << item.id;
      if (item.flags & MF_HELP) out << ", HELP";
      out << "\n";
    }
  }
}

void WriteDialog(std::ostringstream& out, const AfxDialogTemplate& dialog) {
  out << dialog.id << " DIALOGEX " << dialog.x << ", " << dialog.y << ", " << dialog.cx << ", " << dialog.cy << "\n";
  out << "STYLE " << StyleFlags(dialog.style) << "\n";
  if (dialog.exStyle) out << "EXSTYLE " << StyleFlags(dialog.exStyle) << "\n";
  out << "CAPTION " << AfxResourceScriptString(dialog.caption) << "\n";
  if (dialog.menuId) out << "MENU " << dialog.menuId << "\n";
  if (dialog.style & DS_SETFONT) {
    out << "FONT " << dialog.fontPointSize << ", " << AfxResourceScriptString(dialog.fontFace) << ", 0, 0, 0x1\n";
  }
  out << "BEGIN\n";
  for (const AfxDialogItem& item : dialog.items) {
    std::string text = AfxResourceScriptString(item.text);
    // The system's own classes by their ordinals (button 0x80, static 0x82), as the dialog
    // manager's templates name them.
    const char* windowClass = "0x0082";
    switch (item.kind) {
      case AfxControlKind::PushButton: windowClass = "0x0080"; break;
      case AfxControlKind::Static: break;
      case AfxControlKind::StaticIcon: text = std::to_string(item.iconId); break;
      case AfxControlKind::ProgressBar: windowClass = "\"msctls_progress32\""; break;
    }
    // NOT WS_VISIBLE | WS_CHILD, then the template's own style: the style is written whole.
    out << "  CONTROL " << text << ", " << item.id << ", " << windowClass << ", NOT 0x50000000 | "
        << StyleFlags(item.style) << ", " << item.x << ", " << item.y << ", " << item.cx << ", " << item.cy << "\n";
  }
  out << "END\n\n";
}

}  // namespace

std::vector<std::uint8_t> AfxIconFileFromXpm(const char* const* xpm) {
  int width = 0, height = 0, colors = 0, perPixel = 0;
  if (!xpm || std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colors, &perPixel) != 4 || width <= 0 ||
      width > 256 || height <= 0 || height > 256 || colors <= 0 || perPixel <= 0) {
    return {};
  }
  std::map<std::string, Rgb> palette;
  for (int i = 1; i <= colors; ++i) {
    const std::string line = xpm[i];
    if (line.size() < static_cast<std::size_t>(perPixel)) return {};
    const std::string key = line.substr(0, static_cast<std::size_t>(perPixel));
    const auto c = line.find(" c ", static_cast<std::size_t>(perPixel) - 1);
    if (c == std::string::npos) return {};
    std::string colorText = line.substr(c + 3);
    while (!colorText.empty() && colorText.back() == ' ') colorText.pop_back();
    Rgb color;
    if (!ParseColor(colorText, color)) return {};
    palette[key] = color;
  }
  std::vector<std::vector<Rgb>> pixels(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const char* row = xpm[1 + colors + y];
    if (std::strlen(row) < static_cast<std::size_t>(width * perPixel)) return {};
    for (int x = 0; x < width; ++x) {
      const auto it = palette.find(std::string(row + x * perPixel, static_cast<std::size_t>(perPixel)));
      if (it == palette.end()) return {};
      pixels[static_cast<std::size_t>(y)].push_back(it->second);
    }
  }

  const std::uint32_t colorRow = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t maskRow = ((static_cast<std::uint32_t>(width) + 31) / 32) * 4;
  const std::uint32_t imageSize = 40 + (colorRow + maskRow) * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out;
  PutLe(out, 0, 2);  // reserved
  PutLe(out, 1, 2);  // an icon
  PutLe(out, 1, 2);  // one image
  out.push_back(static_cast<std::uint8_t>(width == 256 ? 0 : width));
  out.push_back(static_cast<std::uint8_t>(height == 256 ? 0 : height));
  out.push_back(0);  // no palette
  out.push_back(0);
  PutLe(out, 1, 2);   // planes
  PutLe(out, 24, 2);  // bits per pixel
  PutLe(out, imageSize, 4);
  PutLe(out, 6 + 16, 4);  // the image follows the directory
  // The bitmap header counts the colour image and the mask together: twice the height.
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  PutLe(out, static_cast<std::uint32_t>(height) * 2, 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // uncompressed
  PutLe(out, (colorRow + maskRow) * static_cast<std::uint32_t>(height), 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  // Rows bottom-up, blue-green-red.
  for (int y = height - 1; y >= 0; --y) {
    std::uint32_t written = 0;
    for (const Rgb& pixel : pixels[static_cast<std::size_t>(y)]) {
      out.push_back(pixel.b);
      out.push_back(pixel.g);
      out.push_back(pixel.r);
      written += 3;
    }
    for (; written < colorRow; ++written) out.push_back(0);
  }
  // The mask: a set bit lets the background through.
  for (int y = height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskRow, 0);
    for (int x = 0; x < width; ++x) {
      if (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].transparent) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::string AfxResourceScriptString(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') out += "\"\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

std::string AfxResourceScript(const std::vector<const AfxResourceTable*>& tables, const std::string& iconFolder) {
  std::ostringstream out;
  out << "// Generated from the program's resource tables; do not edit.\n";
  out << "LANGUAGE 0x09, 0x01\n\n";  // English, U.S.
  // Later tables win, as they do when the framework looks a resource up.
  std::set<UINT> icons, menus, dialogs, strings;
  std::map<UINT, const char*> stringTable;
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
    for (const AfxIconResource& icon : (*table)->icons) {
      if (!icons.insert(icon.id).second) continue;
      out << icon.id << " ICON " << AfxResourceScriptString((iconFolder + "/icon_" + std::to_string(icon.id) + ".ico").c_str())
          << "\n";
    }
  }
  out << "\n";
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
    for (const AfxMenuTemplate* menu : (*table)->menus) {
      if (!menus.insert(menu->id).second) continue;
      out << menu->id << " MENU\nBEGIN\n";
      WriteMenuItems(out, menu->items, 1);
      out << "END\n\n";
    }
    for (const AfxDialogTemplate* dialog : (*table)->dialogs) {
      if (dialogs.insert(dialog->id).second) WriteDialog(out, *dialog);
    }
    for (const AfxStringResource& string : (*table)->strings) {
      if (strings.insert(string.id).second) stringTable[string.id] = string.text;
    }
  }
  if (!stringTable.empty()) {
    out << "STRINGTABLE\nBEGIN\n";
    for (const auto& [id, text] : stringTable) out << "  " << id << ", " << AfxResourceScriptString(text) << "\n";
    out << "END\n";
  }
  return out.str();
}
