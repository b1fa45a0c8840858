// CWnd: a window of the framework, standing for one Qt widget. Messages reach it through
// WindowProc and its message table; controls are reached by id.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/common/afx_msgmap.h"
#include "platform/ui/qt/afx_defs.h"

class QWidget;
class CMenu;

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  // The widget this window stands for (null before creation and after destruction).
  QWidget* GetWidget() const { return m_widget; }
  // Binds this object to a widget (as subclassing a control does) and back.
  void Attach(QWidget* widget);
  QWidget* Detach();
  // The window object of a widget: the bound one, or a temporary owned by the framework.
  static CWnd* FromWidget(QWidget* widget);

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

  // Queues a message for this window; it is handled when the event loop next runs.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const;
  // The window menu, for windows whose style has WS_SYSMENU; null otherwise.
  CMenu* GetSystemMenu(BOOL revert);

  BOOL IsIconic() const;
  BOOL IsWindowVisible() const;
  BOOL IsWindowEnabled() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  void GetClientRect(LPRECT rect) const;
  void Invalidate(BOOL erase = TRUE);
  CWnd* SetFocus();
  static CWnd* GetFocus();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  // The area widgets of this window draw in (for a dialog: below its menu bar).
  virtual QWidget* GetClientWidget() const { return m_widget; }
  DWORD GetStyle() const { return m_style; }

 protected:
  // Default handling of these messages; derived handlers call them for what they don't handle.
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  QWidget* m_widget = nullptr;
  DWORD m_style = 0;
  std::unique_ptr<CMenu> m_systemMenu;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;

 private:
  struct Binding;
  std::unique_ptr<Binding> m_binding;
};

// Calls a window's WindowProc from the event loop: a file error thrown out of a handler ends
// the command there and is reported in a stop box, as the framework's default handler does.
LRESULT AfxCallWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// Ends every running modal loop, as a WM_QUIT arriving in the thread's queue does.
void AfxPostQuitMessage(int exitCode);
