// Internal: a window's text as the system set it, kept apart from what the widget displays
// (a static without SS_NOPREFIX shows "&&" as "&" and hides a lone "&").
#pragma once

#include <QString>
#include <string>

class QWidget;

void AfxSetWidgetText(QWidget* widget, const std::string& text);
std::string AfxWidgetText(const QWidget* widget);
// The control id and style a widget was created with.
void AfxSetWidgetId(QWidget* widget, int id, unsigned long style);
int AfxWidgetId(const QWidget* widget);
unsigned long AfxWidgetStyle(const QWidget* widget);
// "&&" becomes "&", a lone "&" is dropped.
QString AfxStripMnemonics(const QString& text);
