// CWnd: a framework object standing for one window handle. A dialog's messages reach it through
// its message table; controls are reached by id as the dialog manager numbers them.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/common/afx_types.h"

class CMenu;

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // Binds this object to a window (as subclassing a control does) and back.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // The object bound to a window, or a temporary one that the framework keeps while the
  // window lives; null for a null handle.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);

  void SetWindowText(LPCTSTR text);
  int GetWindowText(std::string& text) const;
  std::string GetWindowText() const;
  int GetDlgCtrlID() const;

  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCTSTR text);
  int GetDlgItemText(int id, std::string& text) const;

  // A message box owned by this window; a null caption gives the application's title.
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  // The window menu of a window with WS_SYSMENU (a temporary object), null otherwise.
  CMenu* GetSystemMenu(BOOL revert);

  BOOL IsIconic() const;
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  void GetClientRect(LPRECT rect) const;
  void Invalidate(BOOL erase = TRUE);
  CWnd* SetFocus();
  static CWnd* GetFocus();
  DWORD GetStyle() const;

  // Runs the command's handler from the table; returns whether there was one.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

 protected:
  // The default handling of the message being handled: the handler asks for it, and the
  // window's own procedure does it once the handler returns.
  void Default() { m_defaultRequested = true; }
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();

  // Runs the table's entry for message; returns whether it handled the message.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 private:
  bool m_defaultRequested = false;
};

// Forgets the framework's objects of windows that no longer exist.
void AfxForgetDestroyedWindows();
