// Internal: the modal loops running on the thread, innermost last, so that a quit message can
// end all of them.
#pragma once

class QEventLoop;

void AfxPushModalLoop(QEventLoop* loop);
void AfxPopModalLoop(QEventLoop* loop);
// Set while the application's own event loop (CWinApp::Run) runs, which a quit also ends.
void AfxSetMainLoopRunning(bool running);
