// The updater's windows against one emulated controller: start-up with and without a
// controller, the version line, Check Device, the ways the program ends, the About and Help
// boxes, the main dialog's geometry and tab order from its template, F1, and the update
// view's binding as the Update command uses it.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "emulator/emulator.h"
#include "platform/ui/qt/afx_dialog_units.h"
#include "platform/ui/qt/afx_icon.h"
#include "platform/ui/qt/afx_qt.h"
#include "tests/ui/support/modal_driver.h"
#include "tests/ui/support/qt_test_environment.h"
#include "updater/Qm520FirmwareUpdate.h"
#include "updater/Qm520FirmwareUpdateDlg.h"

namespace {

// Not owned: main holds the emulator and sets this pointer before the first case runs.
qm520emu::Emulator* g_emulator = nullptr;
qm520emu::Controller& TheController() { return g_emulator->controller(0); }

const QString kOpenFailure = QStringLiteral("Failed to open the USB driver.  Please check the USB connection status.");
const QString kMainTitle = QStringLiteral("Qm520FirmwareUpdate");
// Title of the boxes that carry no caption of their own. It differs from the main window's title,
// so a comparison shows which of the two a box took.
const QString kAppTitle = QStringLiteral("updater_dialog_test");

// Valid only inside a driver step, while a dialog is running; it dereferences the active dialog
// without a check.
CDialog& Front() { return *CDialog::GetActiveModalDialog(); }

// Reads from whichever dialog is in front, so a step that wants the main dialog's text must run
// when no other dialog covers it.
QString ItemText(int id) {
  std::string text;
  Front().GetDlgItemText(id, text);
  return QString::fromStdString(text);
}

QWidget* Item(CDialog& dialog, int id) { return dialog.GetDlgItem(id)->GetSafeHwnd(); }

// The last two bytes of the block are the version; the six before them stay the same in every
// case.
void SetVersion(std::uint8_t major, std::uint8_t minor) {
  TheController().SetInfoBlock({0x00, 0x20, 0x30, 0x40, 0x50, 0x60, major, minor});
}

// Runs the program's InitInstance as the framework's main would; returns its result.
BOOL RunProgram(ModalDriver& driver, int deadlineMs = 20000) {
  // Starts as TRUE so that a run in which InitInstance never returns cannot pass a comparison with
  // FALSE. A missed deadline only prints a warning here; it is the caller's checks that fail the
  // case.
  BOOL result = TRUE;
  if (!driver.Run([&] { result = theApp.InitInstance(); }, deadlineMs)) qWarning("the program did not end before the deadline");
  return result;
}

bool AnyVisibleWindowTitled(const QString& title) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->windowTitle() == title) return true;
  }
  return false;
}

}  // namespace

// Each case queues one step per window it expects, in the order the windows come up, then runs the
// whole program and checks the results. Steps mostly copy values into locals, because the windows
// are gone once RunProgram returns and because a failing QCOMPARE inside a lambda would leave only
// the lambda, not the case. A slot ending in _data supplies the rows for the slot of the same
// name, and init runs before each row.
class UpdaterDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Each case starts with a controller that has just booted its firmware (an update leaves
    // the helper firmware running, which answers no commands).
    if (TheController().Plugged()) TheController().PowerCycle();
    else TheController().Replug();
    // Clears faults here as well, since a case that fails early may not have undone its own.
    // Version 1.2 is what the expected texts of the cases below assume unless they set another.
    TheController().ClearFaults();
    SetVersion(1, 2);
  }

  void startsWithoutAController() {
    TheController().Unplug();
    // Starts as true so that the check below fails if the step for the box never runs.
    bool dialogShownDuringBox = true;
    QString version, status;
    ModalDriver driver;
    driver.Then([&](QWidget* box) {
            dialogShownDuringBox = AnyVisibleWindowTitled(kMainTitle);
            AnswerBox(box);
          })
        .Then([&](QWidget* window) {
          version = ItemText(IDC_FIRMWARE_VERSION);
          status = ItemText(IDC_STATUS);
          ClickButton(window, "Cancel");
        });
    // FALSE is the normal result of a dialog-based program: the dialog has already run and closed
    // inside InitInstance, and no message loop is to follow.
    QCOMPARE(RunProgram(driver), FALSE);
    QCOMPARE(driver.Seen().size(), std::size_t(2));
    const SeenWindow& box = driver.Seen()[0];
    QCOMPARE(box.kind, SeenWindow::Kind::MessageBox);
    QCOMPARE(box.title, QStringLiteral("qmUSB"));
    QCOMPARE(box.text, kOpenFailure);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY(!dialogShownDuringBox);
    QCOMPARE(driver.Seen()[1].title, kMainTitle);
    QCOMPARE(version, QStringLiteral("Device not detected"));
    QCOMPARE(status, QStringLiteral("Click Update to Continue"));
  }

  void showsTheControllersVersion_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("line");
    QTest::newRow("1.2") << 1 << 2 << "Firmware Version: 1.2 Detected";
    // Shows that the two bytes are printed as separate decimal numbers: minor 10 gives "2.10", not
    // "2.1". The next row takes the largest value a byte can hold.
    QTest::newRow("2.10") << 2 << 10 << "Firmware Version: 2.10 Detected";
    QTest::newRow("0.255") << 0 << 255 << "Firmware Version: 0.255 Detected";
  }
  void showsTheControllersVersion() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, line);
    SetVersion(static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor));
    QString version, status;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      version = ItemText(IDC_FIRMWARE_VERSION);
      status = ItemText(IDC_STATUS);
      PressKey(window, Qt::Key_Escape);
    });
    RunProgram(driver);
    QCOMPARE(driver.Seen().size(), std::size_t(1));  // no box before the dialog
    QCOMPARE(version, line);
    QCOMPARE(status, QStringLiteral("Click Update to Continue"));
  }

  void checkDeviceShowsTheVersionLine_data() {
    QTest::addColumn<bool>("unplugFirst");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("controller attached") << false << QStringList{"QM520-USB"}
                                         << QStringList{"Firmware Version: 1.2 Detected"};
    // Without a controller two boxes come up in turn: first the failure to open the driver, then
    // the box of the command itself with the version line.
    QTest::newRow("no controller") << true << QStringList{"qmUSB", "QM520-USB"}
                                   << QStringList{kOpenFailure, "Device not detected"};
  }
  void checkDeviceShowsTheVersionLine() {
    QFETCH(bool, unplugFirst);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, texts);
    QString lineAfter;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      // Unplugged only now, after start-up, so that the program opens without a box and the
      // failure belongs to Check Device alone.
      if (unplugFirst) TheController().Unplug();
      PressKey(window, Qt::Key_A, Qt::AltModifier);
    });
    driver.Then([&](QWidget* menu) { QTest::keyClick(menu, Qt::Key_C); });
    // One answer for each expected caption, so the number of steps follows the row.
    for (qsizetype i = 0; i < captions.size(); ++i) driver.Then([](QWidget* box) { AnswerBox(box); });
    driver.Then([&](QWidget* window) {
      lineAfter = ItemText(IDC_FIRMWARE_VERSION);
      PressKey(window, Qt::Key_Escape);
    });
    RunProgram(driver);
    QStringList seenCaptions, seenTexts;
    // Entry 0 is the main dialog, entry 1 the menu and the last entry the main dialog again; the
    // boxes lie between. With one box there are four entries and only index 2 is read, with two
    // boxes indices 2 and 3. Writing i + 1 < size avoids subtracting from an unsigned size that
    // could be zero.
    for (std::size_t i = 2; i + 1 < driver.Seen().size(); ++i) {
      seenCaptions << driver.Seen()[i].title;
      seenTexts << driver.Seen()[i].text;
    }
    QCOMPARE(seenCaptions, captions);
    QCOMPARE(seenTexts, texts);
    // The entry before the last is the command's own box in both rows, whether or not the open
    // failure came before it.
    const SeenWindow& checkBox = driver.Seen()[driver.Seen().size() - 2];
    QCOMPARE(checkBox.icon, QMessageBox::NoIcon);
    QCOMPARE(checkBox.buttons, QStringList{"OK"});
    // The command also refreshes the line in the dialog, which must end up equal to the text of
    // the last box.
    QCOMPARE(lineAfter, texts.last());
  }

  void programEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Escape") << "escape";
    // Return presses the focused button. The last check of the case finds that to be Cancel, so
    // Enter straight after start-up ends the program and does not start an update.
    QTest::newRow("Enter right after start-up") << "enter";
    QTest::newRow("close box") << "close";
    QTest::newRow("File, Exit") << "exit";
  }
  void programEnds() {
    QFETCH(QString, how);
    QString focused;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      // Stays empty when something other than a push button has the focus, and the comparison at
      // the end then fails.
      if (auto* button = qobject_cast<QPushButton*>(window->focusWidget())) focused = button->text();
      if (how == "cancel") ClickButton(window, "Cancel");
      else if (how == "escape") PressKey(window, Qt::Key_Escape);
      else if (how == "enter") PressKey(window, Qt::Key_Return);
      else if (how == "close") window->close();
      else PressKey(window, Qt::Key_F, Qt::AltModifier);
    });
    // Only this way out opens a menu first and so needs a second step; an extra step in the other
    // rows would remain unused and fail the case.
    if (how == "exit") driver.Then([](QWidget* menu) { QTest::keyClick(menu, Qt::Key_X); });
    QCOMPARE(RunProgram(driver), FALSE);
    QVERIFY(driver.AllStepsUsed());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!AnyVisibleWindowTitled(kMainTitle));
    QCOMPARE(focused, QStringLiteral("Cancel"));  // the first tab stop has the focus
  }

  void aboutBoxOpens_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("closeWith");
    QTest::newRow("Help menu, closed with Escape") << "menu" << "escape";
    QTest::newRow("window menu, closed with its close box") << "window menu" << "close";
    QTest::newRow("window menu by right click, closed with OK") << "right click" << "ok";
  }
  void aboutBoxOpens() {
    QFETCH(QString, from);
    QFETCH(QString, closeWith);
    QString title, versionBefore, versionAfter;
    QStringList labels;
    QSize iconSize;
    QPoint mainCentre, aboutCentre;
    int dialogsAfter = 0;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      versionBefore = ItemText(IDC_FIRMWARE_VERSION);
      mainCentre = window->frameGeometry().center();
      if (from == "menu") {
        PressKey(window, Qt::Key_H, Qt::AltModifier);
      } else if (from == "window menu") {
        PressKey(window, Qt::Key_Space, Qt::AltModifier);
      } else {
        QWidget* client = AfxClientWidget(Front());
        // Sent straight to the client widget, with the same point in local and in global
        // coordinates, so that no real mouse press is needed to bring up the window menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), client->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(client, &event);
      }
    });
    // The mnemonic depends on the menu: B in the Help menu, A for "&About" in the window menu.
    driver.Then([&](QWidget* menu) { QTest::keyClick(menu, from == "menu" ? Qt::Key_B : Qt::Key_A); });
    driver.Then([&](QWidget* about) {
      title = about->windowTitle();
      labels = LabelTexts(about);
      for (QLabel* label : about->findChildren<QLabel*>()) {
        // The icon is the label that carries a pixmap; the text labels have none.
        if (!label->pixmap().isNull()) iconSize = label->pixmap().size();
      }
      aboutCentre = about->frameGeometry().center();
      if (closeWith == "escape") PressKey(about, Qt::Key_Escape);
      else if (closeWith == "close") about->close();
      else ClickButton(about, "OK");
    });
    driver.Then([&](QWidget* window) {
      versionAfter = ItemText(IDC_FIRMWARE_VERSION);
      // Records that a modal dialog is still active after the About box has closed, that is, that
      // closing the box did not end the program.
      dialogsAfter = CDialog::GetActiveModalDialog() ? 1 : 0;
      ClickButton(window, "Cancel");
    });
    RunProgram(driver);
    QVERIFY(driver.AllStepsUsed());
    QCOMPARE(title, QStringLiteral("About Qm520FirmwareUpdate"));
    QCOMPARE(labels, (QStringList{"Qm520FirmwareUpdate Version 1.0", "Copyright (C) Vantrel, LLC."}));
    QCOMPARE(iconSize, QSize(32, 32));
    // The box must be centred on the main dialog. A few pixels are allowed, since halving odd
    // sizes rounds the two centres differently.
    QVERIFY((mainCentre - aboutCentre).manhattanLength() <= 4);
    QCOMPARE(versionAfter, versionBefore);
    QCOMPARE(dialogsAfter, 1);
    // For a menu the driver lists the item texts as buttons. Entry 1 is the window menu in these
    // two rows, and the About item must follow Close in it.
    if (from != "menu") {
      QCOMPARE(driver.Seen()[1].buttons, (QStringList{"&Close\tAlt+F4", "&About Qm520FirmwareUpdate..."}));
    }
  }

  void helpBoxShowsTheInstructions() {
    QString title;
    QStringList lines;
    QString defaultButton;
    std::vector<QRect> lineRects;
    AfxBaseUnits units;
    ModalDriver driver;
    driver.Then([&](QWidget* window) { PressKey(window, Qt::Key_H, Qt::AltModifier); });
    driver.Then([&](QWidget* menu) { QTest::keyClick(menu, Qt::Key_E); });
    driver.Then([&](QWidget* help) {
      title = help->windowTitle();
      lines = LabelTexts(help);
      for (QLabel* label : help->findChildren<QLabel*>()) lineRects.push_back(label->geometry());
      // Measured from the font the box really uses, so the expected positions hold whatever font
      // the machine provides.
      units = AfxMeasureBaseUnits(help->findChildren<QLabel*>().at(0)->font());
      defaultButton = qobject_cast<QPushButton*>(help->focusWidget())->text();
      PressKey(help, Qt::Key_Return);
    });
    driver.Then([&](QWidget* window) { ClickButton(window, "Cancel"); });
    RunProgram(driver);
    QVERIFY(driver.AllStepsUsed());
    QCOMPARE(title, QStringLiteral("Help"));
    QCOMPARE(lines, (QStringList{"This program will update the firmware on your ",
                                 "QM520-USB Controller. No DC Power is required",
                                 "to download the latest firmware. After down-",
                                 "loading the firmware, turn off power and unplug", "the USB cable. "}));
    QCOMPARE(defaultButton, QStringLiteral("OK"));
    // The lines are 10 units high and start at 15, 25, 35, 45 and 55, so each begins where the one
    // above ends.
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(lineRects[static_cast<std::size_t>(i)], AfxDialogUnitsToPixels(units, 14, 15 + 10 * i, 152, 10));
    }
  }

  void mainDialogFollowsItsTemplate() {
    struct Expected {
      int id;
      int x, y, cx, cy;
      const char* text;
    };
    // Positions and sizes are in dialog units and are converted with the running dialog's font
    // before the comparison. A null text leaves that control's text out of the check.
    const Expected table[] = {
        {IDCANCEL, 79, 98, 50, 14, "Cancel"},        {IDC_UPDATE, 14, 98, 50, 14, "Update"},
        {IDC_FIRMWARE_VERSION, 16, 39, 109, 9, nullptr}, {IDC_UPDATE_VERSION, 16, 52, 109, 9, "Update Firmware Version 1.2"},
        {IDC_STATUS, 16, 66, 109, 9, nullptr},       {IDC_PROGRESS1, 13, 86, 115, 7, "Progress1"},
    };
    // Mismatches are gathered as text, so one run names every misplaced control and not just the
    // first.
    QStringList failures, tabOrder, childOrder, menuBar;
    QRect vendorRect;
    QString vendorText;
    bool vendorInSystemFont = false;
    QSize client;
    AfxBaseUnits units;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      CDialog& dialog = Front();
      units = AfxMeasureBaseUnits(AfxClientWidget(dialog)->font());
      client = AfxClientWidget(dialog)->size();
      for (const Expected& e : table) {
        QWidget* item = Item(dialog, e.id);
        const QRect expected = AfxDialogUnitsToPixels(units, e.x, e.y, e.cx, e.cy);
        if (item->geometry() != expected) failures << QString("control %1 at wrong place").arg(e.id);
        if (e.text && dialog.GetDlgItem(e.id)->GetWindowText() != e.text) failures << QString("control %1 text").arg(e.id);
      }
      // The list holds the children in the order they were added; the cast passes over children
      // that are not widgets.
      for (QObject* child : AfxClientWidget(dialog)->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) childOrder << QString::number(CWnd::FromHandle(widget)->GetDlgCtrlID());
      }
      QWidget* vendor = Item(dialog, IDC_VENDOR_NAME);
      vendorRect = vendor->geometry();
      vendorText = qobject_cast<QLabel*>(vendor)->text();
      vendorInSystemFont = vendor->font() != AfxClientWidget(dialog)->font();
      // The focus is read before each Tab, so the third reading shows whether the order wraps from
      // Update back to Cancel.
      for (int i = 0; i < 3; ++i) {
        tabOrder << qobject_cast<QPushButton*>(window->focusWidget())->text();
        PressKey(window, Qt::Key_Tab);
      }
      for (QAction* action : window->findChild<QMenuBar*>()->actions()) menuBar << action->text();
      PressKey(window, Qt::Key_Escape);
    });
    RunProgram(driver);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    QCOMPARE(client, AfxDialogUnitsToPixels(units, 0, 0, 142, 127).size());
    // Given in pixels, not dialog units. Both corners belong to a QRect, so this one is 175 wide
    // and 15 high.
    QCOMPARE(vendorRect, QRect(QPoint(25, 25), QPoint(199, 39)));
    QCOMPARE(vendorText, QStringLiteral("Vantrel, LLC."));
    QVERIFY(vendorInSystemFont);
    // Template order, then the static made at initialisation.
    QCOMPARE(childOrder, (QStringList{"2", "1000", "1001", "1002", "1003", "1008", "90210"}));
    QCOMPARE(tabOrder, (QStringList{"Cancel", "Update", "Cancel"}));
    QCOMPARE(menuBar, (QStringList{"&File", "&Action", "&Help"}));
  }

  void minimizedDialogPaintsItsIcon() {
    HICON icon = theApp.LoadIcon(IDR_MAINFRAME);
    QVERIFY(icon);
    // Brought to the same format as the screenshot below, so that pixel values can be compared
    // directly.
    const QImage picture = icon->Pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), QSize(32, 32));
    int compared = 0, differing = 0;
    LRESULT dragIcon = 0;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      CDialog& dialog = Front();
      // The reply is compared by handle further down, so it must be the very icon that LoadIcon
      // returned above, not merely an equal picture.
      dragIcon = dialog.SendMessage(WM_QUERYDRAGICON);
      QWidget* client = AfxClientWidget(dialog);
      // The state is changed only for the grab, which makes the client area paint itself at once,
      // and is put back before Escape is sent.
      window->setWindowState(Qt::WindowMinimized);
      const QImage shot = client->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      window->setWindowState(Qt::WindowNoState);
      // Centred in the client area, with the integer division of the paint handler.
      const int x = (client->width() - 32 + 1) / 2;
      // Adding 1 rounds an odd margin up: a client 101 high leaves 69 free rows, and (101 - 32 +
      // 1) / 2 gives 35. Another rounding would shift the picture by a pixel and make the
      // comparison fail.
      const int y = (client->height() - 32 + 1) / 2;
      for (int row = 0; row < 32; ++row) {
        bool covered = false;  // the controls are drawn over the icon's rows they cross
        for (QWidget* child : client->findChildren<QWidget*>()) {
          if (child->isVisible() && child->geometry().intersects(QRect(x, y + row, 32, 1))) covered = true;
        }
        for (int column = 0; column < 32 && !covered; ++column) {
          const QRgb expected = picture.pixel(column, row);
          // Pixels that are not fully opaque mix with the background, so their colour on screen is
          // not the icon's own.
          if (qAlpha(expected) != 255) continue;
          ++compared;
          if (shot.pixel(x + column, y + row) != expected) ++differing;
        }
      }
      PressKey(window, Qt::Key_Escape);
    });
    RunProgram(driver);
    QCOMPARE(reinterpret_cast<HICON>(dragIcon), icon);
    // Guards against an empty success: if controls covered nearly all rows, no difference could be
    // found whatever was painted.
    QVERIFY2(compared > 100, qPrintable(QString::number(compared)));
    QCOMPARE(differing, 0);
  }

  void f1ReportsThatHelpCannotStart_data() {
    QTest::addColumn<bool>("inAboutBox");
    QTest::newRow("main dialog") << false;
    QTest::newRow("About box") << true;
  }
  void f1ReportsThatHelpCannotStart() {
    QFETCH(bool, inAboutBox);
    ModalDriver driver;
    if (inAboutBox) {
      // Posted and not sent, so that this step returns before the About box starts its own modal
      // loop.
      driver.Then([](QWidget*) { Front().PostMessage(WM_COMMAND, ID_HELP_ABOUT); });
      driver.Then([](QWidget* about) { PressKey(about, Qt::Key_F1); });
      driver.Then([](QWidget* box) { AnswerBox(box); });
      driver.Then([](QWidget* about) { PressKey(about, Qt::Key_Escape); });
    } else {
      driver.Then([](QWidget* window) { PressKey(window, Qt::Key_F1); });
      driver.Then([](QWidget* box) { AnswerBox(box); });
    }
    driver.Then([](QWidget* window) { PressKey(window, Qt::Key_Escape); });
    RunProgram(driver);
    QVERIFY(driver.AllStepsUsed());
    // The failure box follows the main dialog as entry 1, or the main dialog and the About box as
    // entry 2.
    const SeenWindow& box = driver.Seen()[inAboutBox ? 2 : 1];
    QCOMPARE(box.text, QStringLiteral("Failed to launch help."));
    QCOMPARE(box.title, kAppTitle);
    QCOMPARE(box.icon, QMessageBox::Warning);
  }

  void updateRunsThroughTheView_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("attached");
    QTest::newRow("Update button, controller attached") << false << true;
    QTest::newRow("Action menu, controller attached") << true << true;
    QTest::newRow("Update button, no controller") << false << false;
  }
  void updateRunsThroughTheView() {
    QFETCH(bool, fromMenu);
    QFETCH(bool, attached);
    QString status, version;
    int position = -1, upper = -1;
    ModalDriver driver;
    driver.Then([&](QWidget* window) {
      if (!attached) TheController().Unplug();
      if (fromMenu) PressKey(window, Qt::Key_A, Qt::AltModifier);
      else ClickButton(window, "Update");
    });
    if (fromMenu) driver.Then([](QWidget* menu) { QTest::keyClick(menu, Qt::Key_U); });
    // With a controller only the closing notice appears. Without one, three errors come before it.
    for (int i = 0; i < (attached ? 1 : 4); ++i) driver.Then([](QWidget* box) { AnswerBox(box); });
    driver.Then([&](QWidget* window) {
      status = ItemText(IDC_STATUS);
      version = ItemText(IDC_FIRMWARE_VERSION);
      auto* bar = qobject_cast<QProgressBar*>(Item(Front(), IDC_PROGRESS1));
      position = bar->value();
      upper = bar->maximum();
      PressKey(window, Qt::Key_Escape);
    });
    // Twice the usual deadline, because the rows with a controller carry out a complete update.
    RunProgram(driver, 40000);
    QVERIFY(driver.AllStepsUsed());
    std::vector<SeenWindow> boxes;
    // Picks out the message boxes by kind, since the row that goes through the Action menu has one
    // entry more and fixed indices would not fit all rows.
    for (const SeenWindow& seen : driver.Seen()) {
      if (seen.kind == SeenWindow::Kind::MessageBox) boxes.push_back(seen);
    }
    QCOMPARE(boxes.size(), std::size_t(attached ? 1 : 4));
    // Covers all boxes but the last, which is the closing notice; with a single box the loop does
    // nothing.
    for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
      QCOMPARE(boxes[i].title, QStringLiteral("ERROR"));
      QCOMPARE(boxes[i].text, QStringLiteral("Failed to open USB port!!!"));
      QCOMPARE(boxes[i].icon, QMessageBox::Critical);
    }
    QCOMPARE(boxes.back().title, QStringLiteral("INFORMATION"));
    QCOMPARE(boxes.back().text, QStringLiteral("Turn off device and\nunplug usb cable.\n\n"));
    QCOMPARE(boxes.back().icon, QMessageBox::Information);
    // The version line is not refreshed by an update.
    QCOMPARE(version, QStringLiteral("Firmware Version: 1.2 Detected"));
    if (attached) {
      QCOMPARE(status, QStringLiteral("Device Verified..."));
      // The verifier's range is the image's length; stepping by 16 past its end starts the bar
      // over, as the control does.
      const int length = static_cast<int>(QFileInfo(QCoreApplication::applicationDirPath() + "/QM520I2.iic").size());
      int expected = 0;
      // Replays the bar's steps. A length of 40 gives 16, 32 and then 0, because 48 would pass the
      // end; a length of 48 gives 16, 32, 48 and stays there, because only a step beyond the
      // length starts over.
      for (int done = 0; done < length; done += 16) expected = expected + 16 > length ? 0 : expected + 16;
      QCOMPARE(upper, length);
      QCOMPARE(position, expected);
    } else {
      QCOMPARE(status, QStringLiteral("Verifing Device..."));
    }
  }

  void verifyMismatchIsAPlainMessage() {
    // One byte of the image reads back wrong: the one at 37, or the last of a shorter image.
    const int length = static_cast<int>(QFileInfo(QCoreApplication::applicationDirPath() + "/QM520I2.iic").size());
    QVERIFY(length > 0);
    // Keeps the offset inside the image, so that the faulty byte is one the verifier reads.
    const int offset = std::min(37, length - 1);
    TheController().CorruptEepromReadAt(static_cast<std::uint16_t>(offset));
    ModalDriver driver;
    driver.Then([](QWidget* window) { ClickButton(window, "Update"); });
    driver.Then([](QWidget* box) { AnswerBox(box); });
    driver.Then([](QWidget* box) { AnswerBox(box); });
    driver.Then([](QWidget* window) { PressKey(window, Qt::Key_Escape); });
    RunProgram(driver, 40000);
    // Removed before the first check, because a failing check returns from the case at once.
    TheController().CorruptEepromReadAt(std::nullopt);
    QVERIFY(driver.AllStepsUsed());
    const SeenWindow& mismatch = driver.Seen()[1];
    QCOMPARE(mismatch.text, QString("Byte: %1 at line#: %2 are not the same").arg(offset % 16).arg(offset / 16));
    QCOMPARE(mismatch.title, kAppTitle);  // the global box: the application's title
    QCOMPARE(mismatch.icon, QMessageBox::Warning);
    QCOMPARE(driver.Seen()[2].title, QStringLiteral("INFORMATION"));
  }
};

int main(int argc, char* argv[]) {
  PrepareQtTestEnvironment();
  // The testbed must exist before anything initialises libusb.
  auto emulator = std::make_unique<qm520emu::Emulator>(1);
  // Set before the cases run; the emulator itself lives until main returns, longer than the
  // application and the test object.
  g_emulator = emulator.get();
  int result = 0;
  {
    QApplication application(argc, argv);
    // Every case closes the program's main window. Without this, Qt could take the first such
    // close as the end of the whole application while later cases still need it.
    QApplication::setQuitOnLastWindowClosed(false);
    AfxInstallQtMessageBoxPresenter();
    UpdaterDialogTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  // Reached after the application has been destroyed at the end of the block, so the Qt presenter
  // is taken out once there is no longer an application to show its boxes.
  AfxSetMessageBoxPresenter(nullptr);
  return result;
}

#include "updater_dialog_test.moc"
