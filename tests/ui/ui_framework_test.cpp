// The framework stand-in on its own: dialog units, controls built from templates and reached
// by id, message tables and command routing, modal runs and how they end, menus, the window
// menu, F1, file errors out of handlers, the progress bar's rules and the Qt message boxes.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/ui/qt/afx_dialog_units.h"
#include "platform/ui/qt/afx_menu_qt.h"
#include "platform/ui/qt/afx_progress_bar.h"
#include "tests/ui/support/modal_driver.h"
#include "tests/ui/support/qt_test_environment.h"
#include "tests/ui/ui_test_resources.h"

// A global, so that the application object exists before main builds the QApplication and before a
// test creates its first dialog.
CTestApp theTestApp;

namespace {

// Gives the Qt widget behind a control id, or null when the dialog has no such control. The
// widgets live only as long as the dialog's window, so steps call this while the dialog is open.
QWidget* Control(CWnd& dialog, int id) {
  CWnd* item = dialog.GetDlgItem(id);
  return item ? item->GetSafeHwnd() : nullptr;
}

// Opens the test dialog, lets `inside` act on it, and returns DoModal's result.
INT_PTR RunTestDialog(ModalDriver& driver, CTestDialog& dialog) {
  // A missed deadline is only a warning here, because QVERIFY leaves with a plain return and
  // cannot stand in a function that returns a value. The callers' own checks have to notice the
  // wrong outcome.
  INT_PTR result = 0;
  const bool inTime = driver.Run([&] { result = dialog.DoModal(); });
  if (!inTime) qWarning("the dialog did not end before the deadline");
  return result;
}

// The title a box shows when its caller passes no caption.
const QString kAppTitle = QStringLiteral("ui_framework_test");

}  // namespace

// Most tests script their steps first, let them copy what they see into locals, and check those
// once the dialog has ended. A check that fails inside a step leaves only that step, so the key
// press that should close the window would be skipped and the run would last until the deadline.
class UiFrameworkTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test and every data row. The log is shared by the whole process, and the
  // tests compare it with complete lists, so entries left by an earlier test would fail them.
  void init() { Log().Clear(); }

  void baseUnitsComeFromTheDialogFont() {
    const QFont font = AfxDialogFont("MS Sans Serif", 8);
    // The pixel ranges below hold for this face only, so the substitution for the requested font
    // is checked first.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    const AfxBaseUnits units = AfxMeasureBaseUnits(font);
    // DejaVu Sans at 8 points gives about 7 x 13 pixels.
    QVERIFY2(units.cx >= 6 && units.cx <= 8, qPrintable(QString::number(units.cx)));
    QVERIFY2(units.cy >= 12 && units.cy <= 15, qPrintable(QString::number(units.cy)));
  }

  // The factors are those of dialog units at a base of 7 x 13 pixels: a horizontal unit is 7/4 of
  // a pixel, a vertical one 13/8. So 2 * 7 / 4 = 3.5 must give 4, its negative must give -4, and 3
  // * 13 / 8 = 4.875 must give 5. A zero denominator answers -1 instead of dividing.
  void mulDivRoundsHalfAwayFromZero_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("below half") << 7 << 7 << 4 << 12;
    QTest::newRow("half up") << 2 << 7 << 4 << 4;
    QTest::newRow("half, negative") << -2 << 7 << 4 << -4;
    QTest::newRow("above half") << 3 << 13 << 8 << 5;
    QTest::newRow("negative denominator") << 3 << 13 << -8 << -5;
    QTest::newRow("zero denominator") << 1 << 1 << 0 << -1;
  }
  void mulDivRoundsHalfAwayFromZero() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(AfxMulDiv(number, numerator, denominator), expected);
  }

  void controlsAreBuiltFromTheTemplate() {
    CTestDialog dialog;
    QRect client, menuBar;
    QSize windowSize;
    QStringList shownTexts, idTexts;
    QRect iconRect, buttonRect;
    QString focused, title;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      title = window->windowTitle();
      windowSize = window->size();
      menuBar = window->findChild<QMenuBar*>()->geometry();
      client = AfxClientWidget(dialog)->geometry();
      // Reads what the labels display; GetDlgItemText below reads what the controls hold. The two
      // differ for a static text, whose markers are resolved for display, unless its template
      // switches prefixes off.
      shownTexts << qobject_cast<QLabel*>(Control(dialog, IDC_AMPERSAND))->text()
                 << qobject_cast<QLabel*>(Control(dialog, IDC_NOPREFIX))->text();
      std::string text;
      dialog.GetDlgItemText(IDC_AMPERSAND, text);
      idTexts << QString::fromStdString(text);
      // A button keeps its marker in both readings, since Qt resolves the mnemonic of a button
      // itself.
      dialog.SetDlgItemText(IDC_RUN, "&Go");
      idTexts << QString::fromStdString(dialog.GetDlgItem(IDC_RUN)->GetWindowText())
              << qobject_cast<QPushButton*>(Control(dialog, IDC_RUN))->text();
      iconRect = Control(dialog, IDC_ICON)->geometry();
      buttonRect = Control(dialog, IDOK)->geometry();
      focused = QString::fromStdString(CWnd::FromHandle(window->focusWidget())->GetWindowText());
      // Has to come last in the step: the widgets read above are gone once the dialog has ended.
      PressKey(window, Qt::Key_Escape);
    });
    QCOMPARE(RunTestDialog(driver, dialog), INT_PTR(IDCANCEL));

    // Measured again instead of written as fixed pixels, so the expected rectangles follow the
    // font metrics of the machine. At a base width of 7, the client's 200 units are 200 * 7 / 4 =
    // 350 pixels.
    const AfxBaseUnits units = AfxMeasureBaseUnits(AfxDialogFont("MS Sans Serif", 8));
    QCOMPARE(title, QStringLiteral("Test Dialog"));
    QCOMPARE(client.size(), AfxDialogUnitsToPixels(units, 0, 0, 200, 100).size());
    QCOMPARE(client.top(), menuBar.bottom() + 1);
    // The template's size covers the client area alone; the menu bar's height is added on top of
    // it.
    QCOMPARE(windowSize, QSize(client.width(), client.height() + menuBar.height()));
    QCOMPARE(buttonRect, AfxDialogUnitsToPixels(units, 140, 10, 50, 14));
    // An icon control takes its icon's size, whatever the template says.
    QCOMPARE(iconRect, QRect(AfxDialogUnitsToPixels(units, 10, 60, 0, 0).topLeft(), QSize(32, 32)));
    QCOMPARE(shownTexts, (QStringList{"A & B C", "Save &As"}));
    QCOMPARE(idTexts, (QStringList{"A && B &C", "&Go", "&Go"}));
    QCOMPARE(focused, QStringLiteral("OK"));
    QVERIFY(dialog.GetDlgItem(4242) == nullptr);
  }

  void tabOrderFollowsTheTemplate() {
    CTestDialog dialog;
    QStringList order;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      // Four readings for three tab stops: the fourth shows the wrap back to OK.
      for (int i = 0; i < 4; ++i) {
        order << ButtonText(qobject_cast<QPushButton*>(window->focusWidget())->text());
        PressKey(window, Qt::Key_Tab);
      }
      PressKey(window, Qt::Key_Escape);
    });
    RunTestDialog(driver, dialog);
    // Throw has no tab stop; after the last stop the order starts over.
    QCOMPARE(order, (QStringList{"OK", "Cancel", "Run", "OK"}));
  }

  // Each row names a way to end the dialog and the result DoModal must give. The quit row expects
  // -1, which no button id uses, so a caller can tell it from IDOK and IDCANCEL.
  void modalRunEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Escape") << "escape" << IDCANCEL;
    QTest::newRow("close box") << "close" << IDCANCEL;
    QTest::newRow("Alt+F4") << "alt+f4" << IDCANCEL;
    QTest::newRow("Cancel button") << "cancel" << IDCANCEL;
    QTest::newRow("Enter on the default button") << "enter" << IDOK;
    QTest::newRow("quit message") << "quit" << -1;
  }
  void modalRunEnds() {
    QFETCH(QString, how);
    QFETCH(int, result);
    CTestDialog dialog;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      // The last branch takes every name not matched before it, which is only the quit row.
      if (how == "escape") PressKey(window, Qt::Key_Escape);
      else if (how == "close") window->close();
      else if (how == "alt+f4") PressKey(window, Qt::Key_F4, Qt::AltModifier);
      else if (how == "cancel") ClickButton(window, "Cancel");
      else if (how == "enter") PressKey(window, Qt::Key_Return);
      else dialog.PostMessage(WM_QUIT);
    });
    QCOMPARE(RunTestDialog(driver, dialog), INT_PTR(result));
    // The dialog object outlives its window, so its handle must be null again, and no modal window
    // may be left over for the next test.
    QVERIFY(dialog.GetSafeHwnd() == nullptr);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void enterRunsTheFocusedButton() {
    CTestDialog dialog;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      // Run is not the default button. If Enter went to the default button instead, the dialog
      // would end with OK and the log would stay empty; as it is, the dialog stays open and needs
      // the Escape.
      Control(dialog, IDC_RUN)->setFocus();
      PressKey(window, Qt::Key_Return);
      PressKey(window, Qt::Key_Escape);
    });
    RunTestDialog(driver, dialog);
    QCOMPARE(Log().commands, (std::vector<UINT>{IDC_RUN}));
  }

  void quitEndsNestedModalLoops() {
    CTestDialog outer;
    INT_PTR innerResult = 0;
    // Called by the Run button's handler, so the inner DoModal starts its loop inside the outer
    // dialog's loop.
    outer.onRun = [&](CTestDialog& self) {
      CTestDialog inner(IDD_NESTED, &self);
      innerResult = inner.DoModal();
    };
    ModalDriver driver;
    driver.Then([&](QWidget* window) { ClickButton(window, "Run"); })
        .Then([&](QWidget* window) {
          QCOMPARE(window->windowTitle(), QStringLiteral("Nested"));
          // Posted to the inner dialog only, yet both loops must end with -1. As the outer dialog
          // closes too, it does not come back to the front and needs no third step.
          CWnd::FromHandle(window)->PostMessage(WM_QUIT);
        });
    QCOMPARE(RunTestDialog(driver, outer), INT_PTR(-1));
    QCOMPARE(innerResult, INT_PTR(-1));
  }

  void ownedDialogIsCentredOverItsOwner() {
    CTestDialog outer;
    QPoint outerCentre, innerCentre;
    outer.onRun = [&](CTestDialog& self) {
      CTestDialog inner(IDD_NESTED, &self);
      inner.DoModal();
    };
    ModalDriver driver;
    // Three steps for two windows: when the nested dialog closes, the outer one comes back to the
    // front, counts as new after a short while and has to be closed by a step of its own.
    driver.Then([&](QWidget* window) {
            outerCentre = window->frameGeometry().center();
            ClickButton(window, "Run");
          })
        .Then([&](QWidget* window) {
          innerCentre = window->frameGeometry().center();
          PressKey(window, Qt::Key_Escape);
        })
        .Then([&](QWidget* window) { PressKey(window, Qt::Key_Escape); });
    RunTestDialog(driver, outer);
    // The distance is the sum of the horizontal and vertical offsets. Centres of whole-pixel
    // rectangles are rounded, so a few pixels of difference are allowed.
    QVERIFY2((outerCentre - innerCentre).manhattanLength() <= 4,
             qPrintable(QString("%1,%2 vs %3,%4").arg(outerCentre.x()).arg(outerCentre.y()).arg(innerCentre.x()).arg(innerCentre.y())));
  }

  void endDialogDuringInitialisationShowsNothing() {
    CTestDialog dialog;
    // 77 is no button's id, so the result can only come from this call.
    dialog.onInit = [](CTestDialog& self) { self.EndDialog(77); };
    ModalDriver driver;
    QCOMPARE(RunTestDialog(driver, dialog), INT_PTR(77));
    QVERIFY(driver.Seen().empty());
  }

  void commandsFollowTheMessageTables() {
    CDerivedTestDialog dialog;
    ModalDriver driver;
    // SendMessage returns after the handler has run, so the log holds the commands in the order of
    // these calls.
    driver.Then([&](QWidget* window) {
      dialog.SendMessage(WM_COMMAND, ID_TEST_OPEN);       // the derived table's handler
      dialog.SendMessage(WM_COMMAND, IDC_RUN);            // the base table's
      dialog.SendMessage(WM_COMMAND, ID_TEST_APP_ONLY);   // the application's
      dialog.SendMessage(WM_COMMAND, 4242);               // nobody's
      dialog.SendMessage(WM_SYSCOMMAND, IDM_TEST_ABOUT);
      PressKey(window, Qt::Key_Escape);
    });
    RunTestDialog(driver, dialog);
    // The derived handler logs its id plus 1000, which tells it from the base class's handler for
    // the same id. The command nobody handles leaves no entry, and the one sent as WM_SYSCOMMAND
    // appears only in the list below.
    QCOMPARE(Log().commands, (std::vector<UINT>{ID_TEST_OPEN + 1000, IDC_RUN, ID_TEST_APP_ONLY}));
    QCOMPARE(Log().systemCommands, (std::vector<UINT>{IDM_TEST_ABOUT}));
  }

  void menuComesFromTheResource() {
    CMenu menu;
    // A failed load must leave the object usable, since the next line loads into the same one.
    QVERIFY(!menu.LoadMenu(9999));
    QVERIFY(menu.LoadMenu(IDR_TEST_MENU));
    QCOMPARE(menu.GetMenuItemCount(), 2);
    // An item that opens a submenu has no command id and answers with all bits set, unlike a
    // separator, which answers 0.
    QCOMPARE(menu.GetMenuItemID(0), 0xFFFFFFFFu);
    CMenu* file = menu.GetSubMenu(0);
    QVERIFY(file);
    QCOMPARE(file->GetMenuItemCount(), 3);
    QCOMPARE(file->GetMenuItemID(0), UINT(ID_TEST_OPEN));
    QCOMPARE(file->GetMenuItemID(1), 0u);  // the separator
    QCOMPARE(file->m_hMenu->items[2].text, std::string("E&xit"));
    QVERIFY(menu.GetSubMenu(1)->m_hMenu->items[0].flags & MF_HELP);
  }

  void menuBarDeliversCommandsFromTheKeyboard() {
    CTestDialog dialog;
    QStringList bar, fileMenu;
    QWidget* dialogWindow = nullptr;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
            // Kept because the second step is handed the menu, while the closing key has to go to
            // the dialog.
            dialogWindow = window;
            for (QAction* action : window->findChild<QMenuBar*>()->actions()) bar << action->text();
            PressKey(window, Qt::Key_F, Qt::AltModifier);
          })
        .Then([&](QWidget* menu) {
          for (QAction* action : menu->actions()) fileMenu << (action->isSeparator() ? "-" : action->text());
          QTest::keyClick(menu, Qt::Key_O);
          // Queued, so that the command chosen with O is handled and logged before Escape ends the
          // dialog.
          PressKeyLater(dialogWindow, Qt::Key_Escape);
        });
    RunTestDialog(driver, dialog);
    QCOMPARE(bar, (QStringList{"&File", "&Tools"}));
    QCOMPARE(fileMenu, (QStringList{"&Open", "-", "E&xit"}));
    // The plain id shows that the base dialog's own handler ran, once for the one key.
    QCOMPARE(Log().commands, (std::vector<UINT>{ID_TEST_OPEN}));
  }

  void windowMenuOpens_data() {
    QTest::addColumn<bool>("rightClick");
    QTest::newRow("Alt+Space") << false;
    QTest::newRow("right click") << true;
  }
  // Both rows must open the same menu and lead to the same system command; only the first step
  // differs.
  void windowMenuOpens() {
    QFETCH(bool, rightClick);
    CTestDialog dialog;
    QWidget* dialogWindow = nullptr;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
            dialogWindow = window;
            if (rightClick) {
              QWidget* client = AfxClientWidget(dialog);
              // The event carries the same point twice, in client and in screen coordinates,
              // because a menu is placed by the screen position.
              QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), client->mapToGlobal(QPoint(5, 5)));
              QApplication::sendEvent(client, &event);
            } else {
              // With the focus on a push button, which must not take the Space for a click.
              PressKey(window, Qt::Key_Space, Qt::AltModifier);
            }
          })
        .Then([&](QWidget* menu) {
          QTest::keyClick(menu, Qt::Key_A);
          PressKeyLater(dialogWindow, Qt::Key_Escape);
        });
    RunTestDialog(driver, dialog);
    // The dialog and the menu, but no third entry: the dialog's return after its menu closes is
    // not counted as a new window.
    QCOMPARE(driver.Seen().size(), std::size_t(2));
    QCOMPARE(driver.Seen().at(1).kind, SeenWindow::Kind::Menu);
    // The driver records menu texts unstripped, so the markers and the shortcut after the tab are
    // part of the comparison.
    QCOMPARE(driver.Seen().at(1).buttons, (QStringList{"&Close\tAlt+F4", "&About Test..."}));
    QCOMPARE(Log().systemCommands, (std::vector<UINT>{IDM_TEST_ABOUT}));
    // Holds two things at once: About did not arrive as an ordinary command, and Alt+Space did not
    // click the focused button.
    QVERIFY(Log().commands.empty());
  }

  void windowMenuCloseEndsTheDialog() {
    CTestDialog dialog;
    ModalDriver driver;
    // No queued Escape here, since the Close item itself has to end the dialog.
    driver.Then([&](QWidget* window) { PressKey(window, Qt::Key_Space, Qt::AltModifier); })
        .Then([&](QWidget* menu) { QTest::keyClick(menu, Qt::Key_C); });
    QCOMPARE(RunTestDialog(driver, dialog), INT_PTR(IDCANCEL));
    QCOMPARE(Log().systemCommands, (std::vector<UINT>{SC_CLOSE}));
  }

  void f1AsksForHelpAndReportsNoViewer() {
    CTestDialog dialog;
    ModalDriver driver;
    // The box takes the second step, and the dialog's return after it takes the third.
    driver.Then([&](QWidget* window) { PressKey(window, Qt::Key_F1); })
        .Then([&](QWidget* box) { AnswerBox(box); })
        .Then([&](QWidget* window) {
          PressKey(window, Qt::Key_F1, Qt::ShiftModifier);  // not the Help command
          PressKey(window, Qt::Key_Escape);
        });
    RunTestDialog(driver, dialog);
    QCOMPARE(driver.Seen().size(), std::size_t(3));
    const SeenWindow& box = driver.Seen()[1];
    QCOMPARE(box.kind, SeenWindow::Kind::MessageBox);
    QCOMPARE(box.text, QStringLiteral("Failed to launch help."));
    QCOMPARE(box.title, kAppTitle);
    QCOMPARE(box.icon, QMessageBox::Warning);
    // The topic is the dialog's resource id on top of a fixed base. The single entry also proves
    // that Shift+F1 asked for nothing.
    QCOMPARE(Log().helpTopics, (std::vector<DWORD>{HID_BASE_RESOURCE + IDD_TEST}));
    QVERIFY(QString::fromStdString(theTestApp.GetHelpFilePath()).endsWith("/ui_framework_test.HLP"));
  }

  void fileErrorEndsTheCommandWithAStopBox_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu") << true;
  }
  void fileErrorEndsTheCommandWithAStopBox() {
    QFETCH(bool, fromMenu);
    CTestDialog dialog;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
            // Posted rather than sent, so the handler throws from the dialog's message loop and
            // not through this step.
            if (fromMenu) dialog.PostMessage(WM_COMMAND, ID_TEST_THROW);
            else ClickButton(window, "Throw");
          })
        .Then([&](QWidget* box) { AnswerBox(box); })
        .Then([&](QWidget* window) { PressKey(window, Qt::Key_Escape); });
    QCOMPARE(RunTestDialog(driver, dialog), INT_PTR(IDCANCEL));
    // The flag would be set by the code after the throw, so it shows that the rest of the handler
    // was skipped.
    QVERIFY(!dialog.reachedAfterThrow);
    QCOMPARE(driver.Seen().size(), std::size_t(3));
    QCOMPARE(driver.Seen()[1].text, QStringLiteral("QM520I2.iic was not found."));
    QCOMPARE(driver.Seen()[1].icon, QMessageBox::Critical);
    QCOMPARE(driver.Seen()[1].title, kAppTitle);
    // The dialog goes on after the box.
    QCOMPARE(driver.Seen()[2].title, QStringLiteral("Test Dialog"));
  }

  // Each row is a small script: "range a b" sets the bounds, "pos n" the position, "stepN" the
  // step size, and a bare "step" advances once. Without a step size the bar moves by 10, so two
  // steps give 20.
  void progressBarKeepsTheControlsRules_data() {
    QTest::addColumn<QString>("operations");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::newRow("defaults") << "" << 0 << 0 << 100;
    QTest::newRow("steps of ten") << "step step" << 20 << 0 << 100;
    // 4 + 1 = 5 lies past the bound of 4, so the position returns to the lower bound. In the next
    // row 3 + 1 lands exactly on the bound and stays there.
    QTest::newRow("past the upper bound starts over") << "range 0 4 step1 pos 4 step" << 0 << 0 << 4;
    QTest::newRow("reaching the upper bound stays") << "range 0 4 step1 pos 3 step" << 4 << 0 << 4;
    QTest::newRow("position kept inside the range") << "range 10 20 pos 99" << 20 << 10 << 20;
    QTest::newRow("position below the range") << "range 10 20 pos 3" << 10 << 10 << 20;
    // The bounds are passed as short but read as unsigned 16-bit values: -1 becomes 65535, and
    // -25536 in the next row becomes 65536 - 25536 = 40000. There 39984 + 16 just reaches the
    // upper bound, so the bar does not start over.
    QTest::newRow("bounds are unsigned words") << "range 0 -1 pos 40000" << 40000 << 0 << 65535;
    QTest::newRow("an image's length above 32767") << "range 0 -25536 step16 pos 39984 step" << 40000 << 0 << 40000;
  }
  void progressBarKeepsTheControlsRules() {
    QFETCH(QString, operations);
    QFETCH(int, position);
    QFETCH(int, lower);
    QFETCH(int, upper);
    AfxProgressBar bar(nullptr, false);
    CProgressCtrl progress;
    progress.Attach(&bar);
    const QStringList words = operations.split(' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
      if (words[i] == "range") {
        // The cast to short passes the value on as a caller with a 16-bit parameter would; the
        // index then skips the two operands.
        progress.SetRange(static_cast<short>(words[i + 1].toInt()), static_cast<short>(words[i + 2].toInt()));
        i += 2;
      } else if (words[i] == "pos") {
        progress.SetPos(words[++i].toInt());
      } else if (words[i].startsWith("step") && words[i].size() > 4) {
        progress.SetStep(words[i].mid(4).toInt());
      } else if (words[i] == "step") {
        progress.StepIt();
      }
    }
    // Start values that no row expects, so a GetRange that leaves them untouched is noticed.
    int gotLower = -1, gotUpper = -1;
    progress.GetRange(gotLower, gotUpper);
    QCOMPARE(progress.GetPos(), position);
    QCOMPARE(gotLower, lower);
    QCOMPARE(gotUpper, upper);
    // The widget itself must agree with the wrapper, not only the position the wrapper reports.
    QCOMPARE(bar.value(), position);
    // The bar belongs to this function's stack, so the wrapper lets go of it before either goes
    // out of scope.
    progress.Detach();
  }

  // The calls build on each other: the position goes from 0 to 30, the default step of 10 takes it
  // to 40, and each call answers with the value it replaced. The last one therefore returns 40.
  void progressOperationsReturnThePreviousValues() {
    AfxProgressBar bar(nullptr, true);
    CProgressCtrl progress;
    progress.Attach(&bar);
    QCOMPARE(progress.SetPos(30), 0);
    QCOMPARE(progress.StepIt(), 30);
    QCOMPARE(progress.SetStep(5), 10);
    QCOMPARE(progress.SetPos(1), 40);
    progress.Detach();
  }

  void memberControlIsBoundById() {
    CTestDialog dialog;
    int shown = -1;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      dialog.m_bar.SetRange(0, 50);
      dialog.m_bar.SetPos(25);
      // Written through the member and read through the id: the value arrives only if both reach
      // the same widget.
      shown = qobject_cast<QProgressBar*>(Control(dialog, IDC_BAR))->value();
      PressKey(window, Qt::Key_Escape);
    });
    RunTestDialog(driver, dialog);
    QCOMPARE(shown, 25);
    QVERIFY(dialog.m_bar.GetSafeHwnd() == nullptr);  // gone with the window
  }

  // Each row gives a type, the icon and buttons it must show, and a key with the answer it must
  // produce. Escape on a box with OK alone still answers IDOK, while with OK and Cancel it answers
  // IDCANCEL. Return on the question takes Yes.
  void qtBoxesShowTypeAndAnswer_data() {
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("answer");
    QTest::newRow("plain OK") << uint(MB_OK) << int(QMessageBox::NoIcon) << QStringList{"OK"} << int(Qt::Key_Escape) << IDOK;
    QTest::newRow("information") << uint(MB_ICONINFORMATION) << int(QMessageBox::Information) << QStringList{"OK"} << int(Qt::Key_Return) << IDOK;
    QTest::newRow("warning") << uint(MB_ICONWARNING) << int(QMessageBox::Warning) << QStringList{"OK"} << int(Qt::Key_Return) << IDOK;
    QTest::newRow("stop") << uint(MB_ICONSTOP) << int(QMessageBox::Critical) << QStringList{"OK"} << int(Qt::Key_Return) << IDOK;
    QTest::newRow("question, Yes") << uint(MB_YESNO | MB_ICONQUESTION) << int(QMessageBox::Question) << QStringList{"Yes", "No"} << int(Qt::Key_Return) << IDYES;
    QTest::newRow("OK/Cancel, Escape") << uint(MB_OKCANCEL) << int(QMessageBox::NoIcon) << QStringList{"OK", "Cancel"} << int(Qt::Key_Escape) << IDCANCEL;
  }
  void qtBoxesShowTypeAndAnswer() {
    QFETCH(uint, type);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(int, press);
    QFETCH(int, answer);
    int answered = 0;
    ModalDriver driver;
    driver.Then([&](QWidget* box) { PressKey(box, press); });
    // The presenter is called directly, without a dialog or an owner. The line break and the tags
    // in the text must come back from the box unchanged.
    driver.Run([&] { answered = AfxQtMessageBoxPresenter({"Line one\nline <b>two</b>", "Caption", type, nullptr}); });
    QCOMPARE(answered, answer);
    const SeenWindow& seen = driver.Seen().at(0);
    QCOMPARE(seen.title, QStringLiteral("Caption"));
    QCOMPARE(seen.text, QStringLiteral("Line one\nline <b>two</b>"));
    QCOMPARE(int(seen.icon), icon);
    QStringList shownButtons = seen.buttons;
    // The order of a message box's buttons depends on the platform's layout, so both lists are
    // sorted and only their contents are compared.
    shownButtons.sort();
    buttons.sort();
    QCOMPARE(shownButtons, buttons);
  }

  void ownedBoxBelongsToItsWindow() {
    CTestDialog dialog;
    QWidget* boxParent = nullptr;
    QWidget* dialogWindow = nullptr;
    int answer = 0;
    // Passes no caption, so the title falls back to the application's.
    dialog.onRun = [&](CTestDialog& self) { answer = self.MessageBox("Owned", nullptr, MB_OK); };
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
            dialogWindow = window;
            ClickButton(window, "Run");
          })
        .Then([&](QWidget* box) {
          // Read while the box is still open, as the box is gone after the answer.
          boxParent = box->parentWidget();
          AnswerBox(box);
        })
        .Then([&](QWidget* window) { PressKey(window, Qt::Key_Escape); });
    RunTestDialog(driver, dialog);
    QCOMPARE(answer, IDOK);
    // Compares addresses only; the dialog's window has ended by now, so neither pointer may be
    // followed.
    QCOMPARE(boxParent, dialogWindow);
    QCOMPARE(driver.Seen().at(1).title, kAppTitle);  // no caption given: the application's title
  }
};

// The environment comes before the QApplication, whose constructor picks the platform plugin. The
// return value is 0 only if no test failed.
int main(int argc, char* argv[]) {
  PrepareQtTestEnvironment();
  QApplication application(argc, argv);
  // Each dialog test closes its last window, which would otherwise ask the application to quit in
  // the middle of the suite.
  QApplication::setQuitOnLastWindowClosed(false);
  // Makes the framework's message boxes appear as Qt boxes, which the driver can find, record and
  // answer.
  AfxInstallQtMessageBoxPresenter();
  UiFrameworkTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ui_framework_test.moc"
