#include "platform/ui/win32/afx_dialog_template.h"

#include <string>

namespace {

// Appends 16-bit words; DWORD fields are two words, low word first, as in memory.
class TemplateWriter {
 public:
  void Word(std::uint16_t value) { words_.push_back(value); }
  void Dword(std::uint32_t value) {
    Word(static_cast<std::uint16_t>(value & 0xFFFFu));
    Word(static_cast<std::uint16_t>(value >> 16));
  }
  void Short(short value) { Word(static_cast<std::uint16_t>(value)); }
  // Items start on a DWORD boundary of the image.
  void AlignToDword() {
    if (words_.size() % 2) Word(0);
  }
  // A UTF-16 string with its terminator; the texts are UTF-8.
  void String(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
      std::uint32_t code = *p++;
      int more = 0;
      if (code >= 0xF0) code &= 0x07, more = 3;
      else if (code >= 0xE0) code &= 0x0F, more = 2;
      else if (code >= 0xC0) code &= 0x1F, more = 1;
      for (; more > 0 && (*p & 0xC0) == 0x80; --more) code = (code << 6) | (*p++ & 0x3F);
      if (code >= 0x10000) {
        code -= 0x10000;
        Word(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
        Word(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
      } else {
        Word(static_cast<std::uint16_t>(code));
      }
    }
    Word(0);
  }
  // A resource or class named by number: 0xFFFF and the ordinal.
  void Ordinal(std::uint16_t ordinal) {
    Word(0xFFFF);
    Word(ordinal);
  }
  std::vector<std::uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<std::uint16_t> words_;
};

constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kStaticClass = 0x0082;
constexpr std::uint16_t kWeightDontCare = 0;
constexpr std::uint8_t kDefaultCharset = 1;

void WriteItem(TemplateWriter& out, const AfxDialogItem& item) {
  out.AlignToDword();
  out.Dword(0);  // help id
  out.Dword(0);  // extended style
  out.Dword(item.style);
  out.Short(item.x);
  out.Short(item.y);
  out.Short(item.cx);
  out.Short(item.cy);
  out.Dword(static_cast<std::uint32_t>(item.id));
  switch (item.kind) {
    case AfxControlKind::PushButton:
      out.Ordinal(kButtonClass);
      out.String(item.text);
      break;
    case AfxControlKind::Static:
      out.Ordinal(kStaticClass);
      out.String(item.text);
      break;
    case AfxControlKind::StaticIcon:
      // The static loads its icon from the program's resources by number.
      out.Ordinal(kStaticClass);
      out.Ordinal(static_cast<std::uint16_t>(item.iconId));
      break;
    case AfxControlKind::ProgressBar:
      out.String("msctls_progress32");
      out.String(item.text);
      break;
  }
  out.Word(0);  // no creation data
}

}  // namespace

std::vector<std::uint16_t> AfxEncodeDialogTemplate(const AfxDialogTemplate& dialogTemplate) {
  TemplateWriter out;
  out.Word(1);       // version
  out.Word(0xFFFF);  // extended template
  out.Dword(0);      // help id
  out.Dword(dialogTemplate.exStyle);
  out.Dword(dialogTemplate.style);
  out.Word(static_cast<std::uint16_t>(dialogTemplate.items.size()));
  out.Short(dialogTemplate.x);
  out.Short(dialogTemplate.y);
  out.Short(dialogTemplate.cx);
  out.Short(dialogTemplate.cy);
  if (dialogTemplate.menuId) out.Ordinal(static_cast<std::uint16_t>(dialogTemplate.menuId));
  else out.Word(0);
  out.Word(0);  // the dialog manager's own window class
  out.String(dialogTemplate.caption);
  if (dialogTemplate.style & DS_SETFONT) {
    out.Word(static_cast<std::uint16_t>(dialogTemplate.fontPointSize));
    out.Word(kWeightDontCare);
    out.Word(static_cast<std::uint16_t>(kDefaultCharset << 8));  // italic 0, then the charset byte
    out.String(dialogTemplate.fontFace);
  }
  for (const AfxDialogItem& item : dialogTemplate.items) WriteItem(out, item);
  return out.Take();
}
