// The Help box: how to update the controller, closed with OK.
#pragma once

#include "platform/ui/afxwin.h"
#include "updater/resource.h"

class CHelpDlg : public CDialog {
 public:
  explicit CHelpDlg(CWnd* parent = nullptr);
  enum { IDD = IDD_HELP };
};
