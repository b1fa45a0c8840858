/*
 * Keeps each widget's original text, id and style in dynamic properties and shows the text in the
 * form its kind of widget needs. The stored text keeps its ampersands, so reading it back returns
 * what was set, not what is displayed. Set the id and style before the text, since a label's style
 * decides how ampersands are shown.
 */
#include "platform/ui/qt/afx_widget_text.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include "platform/ui/common/afx_handles.h"

namespace {
constexpr char kTextProperty[] = "afxText";
constexpr char kIdProperty[] = "afxId";
constexpr char kStyleProperty[] = "afxStyle";
}  // namespace

// "Save && E&xit" becomes "Save & Exit": a doubled ampersand yields one, and a single one is
// dropped, even at the end.
QString AfxStripMnemonics(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        shown += u'&';
        ++i;
      }
      continue;  // a lone '&' marks the next character as the mnemonic; it is not shown
    }
    shown += text[i];
  }
  return shown;
}

void AfxSetWidgetText(QWidget* widget, const std::string& text) {
  if (!widget) return;
  widget->setProperty(kTextProperty, QString::fromStdString(text));
  const QString qtext = QString::fromStdString(text);
  if (widget->isWindow()) {
    widget->setWindowTitle(qtext);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    // Setting text on a QLabel would clear its pixmap, so a label showing an icon only records the
    // text.
    if (label->pixmap().isNull()) {
      label->setText((AfxWidgetStyle(widget) & SS_NOPREFIX) ? qtext : AfxStripMnemonics(qtext));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Buttons get the raw text because Qt handles the mnemonic itself.
    button->setText(qtext);
  }
}

std::string AfxWidgetText(const QWidget* widget) {
  if (!widget) return {};
  const QVariant text = widget->property(kTextProperty);
  if (text.isValid()) return text.toString().toStdString();
  // Covers a window whose title was set directly, without AfxSetWidgetText.
  return widget->isWindow() ? widget->windowTitle().toStdString() : std::string();
}

// The widget must not be null here, unlike in the readers below, which answer 0 for null or for a
// widget never given an id.
void AfxSetWidgetId(QWidget* widget, int id, unsigned long style) {
  widget->setProperty(kIdProperty, id);
  widget->setProperty(kStyleProperty, static_cast<qulonglong>(style));
}

int AfxWidgetId(const QWidget* widget) {
  const QVariant id = widget ? widget->property(kIdProperty) : QVariant();
  return id.isValid() ? id.toInt() : 0;
}

unsigned long AfxWidgetStyle(const QWidget* widget) {
  const QVariant style = widget ? widget->property(kStyleProperty) : QVariant();
  return style.isValid() ? static_cast<unsigned long>(style.toULongLong()) : 0;
}
