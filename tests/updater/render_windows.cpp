// Renders each of the updater's windows and boxes to PNG on Qt's offscreen platform, against
// an emulated controller, for the pictures in docs/. The offscreen platform draws no window
// frames, so each picture gets a plain caption bar with the window's title drawn around it.
//   updater_window_renderer OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <memory>

#include "emulator/emulator.h"
#include "platform/ui/qt/afx_qt.h"
#include "tests/ui/support/modal_driver.h"
#include "tests/ui/support/qt_test_environment.h"
#include "updater/Qm520FirmwareUpdate.h"
#include "updater/Qm520FirmwareUpdateDlg.h"

namespace {

QString g_folder;
int g_saved = 0;

// The window as a window manager would frame it: a caption bar with the title and a close box.
QImage Framed(QWidget* window) {
  const QPixmap content = window->grab();
  if (window->windowTitle().isEmpty()) return content.toImage();  // a popup menu
  const int bar = 22;
  QImage framed(content.width() + 2, content.height() + bar + 1, QImage::Format_RGB32);
  framed.fill(QColor(0x2B, 0x4C, 0x7E));
  QPainter painter(&framed);
  painter.drawPixmap(1, bar, content);
  QFont font = QApplication::font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(8, 0, framed.width() - 40, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
  painter.drawText(QRect(framed.width() - 24, 0, 20, bar), Qt::AlignCenter, QStringLiteral("\u2715"));
  return framed;
}

void Save(QWidget* window, const char* name) {
  const QString path = g_folder + "/" + name + ".png";
  if (Framed(window).save(path)) {
    ++g_saved;
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  }
}

QWidget* MainWindow() { return CDialog::GetActiveModalDialog()->GetSafeHwnd(); }

// The main dialog after start-up, then each box or window reached from it.
void RenderRun(qm520emu::Controller& controller) {
  ModalDriver driver;
  driver.Then([](QWidget* window) {
          Save(window, "main-dialog");
          PressKey(window, Qt::Key_A, Qt::AltModifier);
        })
      .Then([](QWidget* menu) {
        Save(menu, "action-menu");
        QTest::keyClick(menu, Qt::Key_C);
      })
      .Then([](QWidget* box) {
        Save(box, "check-device-box");
        AnswerBox(box);
      })
      .Then([](QWidget* window) { PressKey(window, Qt::Key_H, Qt::AltModifier); })
      .Then([](QWidget* menu) {
        Save(menu, "help-menu");
        QTest::keyClick(menu, Qt::Key_B);
      })
      .Then([](QWidget* about) {
        Save(about, "about-box");
        PressKey(about, Qt::Key_Escape);
      })
      .Then([](QWidget* window) { PressKey(window, Qt::Key_H, Qt::AltModifier); })
      .Then([](QWidget* menu) { QTest::keyClick(menu, Qt::Key_E); })
      .Then([](QWidget* help) {
        Save(help, "help-box");
        PressKey(help, Qt::Key_Escape);
      })
      .Then([](QWidget* window) { PressKey(window, Qt::Key_Space, Qt::AltModifier); })
      .Then([](QWidget* menu) {
        Save(menu, "window-menu");
        QWidget* window = MainWindow();
        menu->close();
        PressKeyLater(window, Qt::Key_F1);
      })
      .Then([](QWidget* box) {
        Save(box, "help-failure-box");
        AnswerBox(box);
      })
      .Then([&controller](QWidget* window) {
        // One byte reads back wrong, so that the update stops in the verifier with its message.
        controller.CorruptEepromReadAt(20);
        ClickButton(window, "Update");
      })
      .Then([](QWidget* box) {
        Save(MainWindow(), "main-dialog-verifying");
        Save(box, "verify-mismatch-box");
        AnswerBox(box);
      })
      .Then([](QWidget* box) {
        Save(box, "closing-notice-box");
        AnswerBox(box);
      })
      .Then([&controller](QWidget* window) {
        controller.CorruptEepromReadAt(std::nullopt);
        controller.PowerCycle();
        ClickButton(window, "Update");
      })
      .Then([](QWidget* box) {
        Save(MainWindow(), "main-dialog-after-update");
        AnswerBox(box);
      })
      .Then([](QWidget* window) { ClickButton(window, "Cancel"); });
  driver.Run([] { theApp.InitInstance(); }, 60000);
}

// Start-up with no controller: the library's message comes first, then the dialog.
void RenderWithoutController(qm520emu::Controller& controller) {
  controller.Unplug();
  ModalDriver driver;
  driver.Then([](QWidget* box) {
          Save(box, "no-controller-box");
          AnswerBox(box);
        })
      .Then([](QWidget* window) {
        Save(window, "main-dialog-no-controller");
        ClickButton(window, "Update");
      })
      .Then([](QWidget* box) {
        Save(box, "update-error-box");
        AnswerBox(box);
      })
      .Then([](QWidget* box) { AnswerBox(box); })
      .Then([](QWidget* box) { AnswerBox(box); })
      .Then([](QWidget* box) { AnswerBox(box); })
      .Then([](QWidget* window) { ClickButton(window, "Cancel"); });
  driver.Run([] { theApp.InitInstance(); }, 60000);
  controller.Replug();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  PrepareQtTestEnvironment();
  auto emulator = std::make_unique<qm520emu::Emulator>(1);
  int result = 0;
  {
    QApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      // The offscreen platform's notes about what it cannot do are not news here.
      if (type != QtWarningMsg || !message.startsWith("This plugin does not support")) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication::setQuitOnLastWindowClosed(false);
    AfxInstallQtMessageBoxPresenter();
    // The pictures show the global boxes with the installed program's title.
    AfxGetAppModuleState()->appTitle = "Qm520FirmwareUpdate";
    g_folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(g_folder);
    qm520emu::Controller& controller = emulator->controller(0);
    // The controller as a first run meets it (qm520-emu's default firmware, 1.1).
    RenderRun(controller);
    RenderWithoutController(controller);
    result = g_saved == 15 ? 0 : 1;
    if (result) std::fprintf(stderr, "rendered %d pictures of 15\n", g_saved);
  }
  AfxSetMessageBoxPresenter(nullptr);
  return result;
}
