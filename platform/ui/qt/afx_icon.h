// Internal: what an HICON stands for.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/ui/common/afx_handles.h"

class AfxIcon {
 public:
  explicit AfxIcon(QPixmap pixmap) : pixmap_(std::move(pixmap)), icon_(pixmap_) {}
  const QPixmap& Pixmap() const { return pixmap_; }
  const QIcon& Icon() const { return icon_; }

 private:
  QPixmap pixmap_;
  QIcon icon_;
};

// The icon resource with this id, loaded once; null when there is none.
HICON AfxLoadIconResource(UINT id);
