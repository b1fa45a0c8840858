#include "platform/ui/qt/afx_modal_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <algorithm>
#include <vector>

#include "platform/ui/qt/afx_qt.h"

namespace {
std::vector<QEventLoop*> g_loops;
bool g_mainLoopRunning = false;
}  // namespace

void AfxPushModalLoop(QEventLoop* loop) { g_loops.push_back(loop); }

void AfxPopModalLoop(QEventLoop* loop) {
  g_loops.erase(std::remove(g_loops.begin(), g_loops.end(), loop), g_loops.end());
}

void AfxSetMainLoopRunning(bool running) { g_mainLoopRunning = running; }

void AfxPostQuitMessage(int exitCode) {
  // Each modal loop that sees the quit ends with -1 and passes it outwards.
  for (auto it = g_loops.rbegin(); it != g_loops.rend(); ++it) (*it)->exit(-1);
  if (g_mainLoopRunning) QCoreApplication::exit(exitCode);
}
