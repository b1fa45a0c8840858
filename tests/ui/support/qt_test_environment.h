// What a window test process needs before its QApplication exists: the offscreen platform, a
// private 0700 runtime folder, and a per-function timeout, unless the caller set them.
#pragma once

void PrepareQtTestEnvironment();
