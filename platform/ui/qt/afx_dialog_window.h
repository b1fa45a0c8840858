// Internal: the top-level widget of a running dialog. It turns Qt's input into the
// dialog's messages: buttons and menu items into commands, the close box, Escape and Enter as
// the dialog manager handles them, F1 into the Help command, and Alt+Space or a right click
// into the window menu.
#pragma once

#include <QWidget>

#include "platform/ui/common/afx_resources.h"
#include "platform/ui/qt/afx_dialog_units.h"

class CDialog;
class QMenuBar;
class QMenu;

class AfxDialogWindow : public QWidget {
 public:
  AfxDialogWindow(CDialog& dialog, QWidget* owner);

  // Creates the caption, font, menu bar and controls of a template.
  void Build(const AfxDialogTemplate& dialogTemplate, const class CMenu* menu);
  QWidget* Client() const { return client_; }
  // Opens the window menu at a global position and runs the chosen item as a system command.
  void ShowSystemMenu(const QPoint& globalPosition);
  // The id of the default push button, IDOK when the template has none.
  int DefaultId() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QWidget* CreateControl(const AfxDialogItem& item);
  void Send(unsigned message, std::uintptr_t wParam);

  CDialog& dialog_;
  QWidget* client_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  AfxBaseUnits baseUnits_;
};
