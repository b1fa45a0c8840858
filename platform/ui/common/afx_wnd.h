// CWnd: a framework object standing for one window. A window's messages reach it through its
// message table; controls are reached by id. The members are the same on every backend; what
// a backend does with its toolkit is in platform/ui/<backend>/afx_wnd.cpp.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/common/afx_handles.h"
#include "platform/ui/common/afx_msgmap.h"

class CMenu;

// A rectangle of pixels at 96 DPI as the screen shows it: scaled by the system DPI over 96 on
// Windows (the programs are system-DPI aware, so Windows does not scale their pixels); as it
// is under Qt, whose pixels are device-independent already.
CRect AfxScaledToDpi(const CRect& at96);

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND GetSafeHwnd() const { return m_hWnd; }
  // Binds this object to a window (as subclassing a control does) and back.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // The object bound to a window, or a temporary one that the framework keeps while the
  // window lives; null for a null handle.
  static CWnd* FromHandle(HWND hwnd);

  void SetWindowText(LPCTSTR text);
  int GetWindowText(std::string& text) const;
  std::string GetWindowText() const;
  int GetDlgCtrlID() const;

  // Controls by id: the first child with this id in window order, or null.
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCTSTR text);
  int GetDlgItemText(int id, std::string& text) const;

  // A message box owned by this window; a null caption gives the application's title.
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  // Queues a message for this window; it is handled when the message loop next runs.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Returns the icon this one replaces.
  HICON SetIcon(HICON icon, BOOL bigIcon);
  // The window menu of a window with WS_SYSMENU, null otherwise.
  CMenu* GetSystemMenu(BOOL revert);

  BOOL IsIconic() const;
  void GetClientRect(LPRECT rect) const;

  // Runs the command's handler from the table; returns whether there was one.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

 protected:
  // The default handling of the message being handled: the handler asks for it, and the
  // backend does it once the handler returns.
  void Default() { m_defaultRequested = true; }
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();

  // Runs the table's entry for message; returns whether it handled the message (an entry that
  // asked for the default handling did not).
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 private:
  // What a backend keeps for a window beyond its handle (platform/ui/<backend>/afx_wnd.cpp).
  struct Private;
  std::unique_ptr<Private> m_private;
  bool m_defaultRequested = false;
};
