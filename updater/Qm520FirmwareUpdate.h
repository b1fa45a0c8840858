// The updater's application object: runs the main dialog and ends when it closes.
#pragma once

#include "platform/ui/afxwin.h"

class CQm520FirmwareUpdateApp : public CWinApp {
 public:
  CQm520FirmwareUpdateApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CQm520FirmwareUpdateApp theApp;
