/*
 * Puts a message handler in front of Qt's while a DisplayGuard lives. Each non-fatal message is
 * copied into a list, and the destructor restores the earlier handler and replays the list in
 * order. A fatal message about the platform plugin ends the process with a single line on stderr,
 * and any other fatal message goes straight on. The state is global because Qt's handler is a
 * plain function, so guards must not overlap.
 */
#include "platform/ui/qt/afx_display_guard.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct HeldMessage {
  QtMsgType type;
  // Copied, because the context's pointers are only good during the handler call.
  std::string category;
  QString text;
};

// One guard at a time, for the start of the program.
QtMessageHandler g_qtHandler = nullptr;
std::vector<HeldMessage> g_held;
std::string g_programName;

void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    const std::string line =
        NoDisplayMessage(g_programName, std::getenv("DISPLAY"));
    std::fprintf(stderr, "%s\n", line.c_str());
    // _Exit need not flush stdio streams, so the line is flushed first.
    std::fflush(stderr);
    // Nothing of the half-built application may run its destructors.
    std::_Exit(1);
  }
  if (type == QtFatalMsg) {
    g_qtHandler(type, context, text);
    return;
  }
  g_held.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

// An empty DISPLAY is reported as not set, just like a null one.
std::string NoDisplayMessage(const std::string& programName, const char* display) {
  const std::string why = display && *display
                              ? "the display \"" + std::string(display) + "\" could not be opened"
                              : std::string("DISPLAY is not set");
  return programName + ": needs a graphical display, and none could be reached (" + why +
         "). Start it from a desktop session, or on a virtual display: xvfb-run -a " + programName;
}

DisplayGuard::DisplayGuard(std::string programName) {
  g_programName = std::move(programName);
  g_held.clear();
  g_qtHandler = qInstallMessageHandler(HoldOrEnd);
}

DisplayGuard::~DisplayGuard() {
  // Restored before the replay, so that messages logged meanwhile don't land in the list being
  // walked.
  qInstallMessageHandler(g_qtHandler);
  for (const HeldMessage& message : g_held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    g_qtHandler(message.type, context, message.text);
  }
  g_held.clear();
}
