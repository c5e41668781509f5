#pragma once

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>

namespace frameworktest {

// Brazilian number format: "," decimal separator, "." thousands separator.
struct BrazilianLocale
{
    BrazilianLocale() : previous(QLocale()) { QLocale::setDefault(brazil()); }
    ~BrazilianLocale() { QLocale::setDefault(previous); }
    static QLocale brazil() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }
    QLocale previous;
};

// Shows a window and makes it the active one, so focus and shortcuts behave as on a desktop.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace frameworktest
