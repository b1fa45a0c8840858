// Writes the updater's window icon as a PNG, the form desktop menus take, from the same XPM
// the program shows; run at build time.
#include <QImage>
#include <cstdio>

#include "updater/res/main_icon.xpm"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  const QImage icon(kMainIconXpm);
  if (icon.isNull() || !icon.save(argv[1], "PNG")) {
    std::fprintf(stderr, "%s: cannot write the icon to %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
