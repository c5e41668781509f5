/*
 * Keeps a library's shared objects, its hidden window and its exception handler behind one
 * application object, and starts a QApplication if the process has none. A failure caught by
 * runGuarded() passes through handleCurrentException(), which recovers its type, to
 * handleException(), which picks the handler or the message box. Objects and window are held by
 * QPointer, so they may be destroyed elsewhere first. The Qt translator is shared by the whole
 * process, not held per application object.
 */
#include "Application.h"
#include "DialogServices.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <memory>
#include <stdexcept>

namespace ui {

namespace {

// A QApplication for processes whose host has none; its arguments must outlive it.
int s_argc = 1;
char s_argv0[] = "zorva";
char *s_argv[] = {s_argv0, nullptr};

void showStandardError(const std::exception &error)
{
    showMessage(QString::fromUtf8(error.what()), MessageIcon::Error);
}

} // namespace

struct Application::Private
{
    // Stays null when the process already had an application object, which is then left alone on
    // destruction.
    std::unique_ptr<QApplication> ownQApplication;
    QList<QPointer<QObject>> owned;
    QPointer<QWidget> window;
    ExceptionHandler handler;
};

Application::Application(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // Must come before the translations, which are installed on the running application and give
    // up without one.
    if (!QCoreApplication::instance())
        d->ownQApplication = std::make_unique<QApplication>(s_argc, s_argv);
    installQtTranslations(QLocale());
}

Application::~Application()
{
    // In the order the objects were handed over; the own QApplication goes last (member order).
    for (const QPointer<QObject> &object : std::as_const(d->owned))
        delete object.data();
    delete d->window.data();
}

void Application::own(QObject *object)
{
    // Null and repeated objects are ignored, so an object keeps the place of its first handover in
    // the destruction order.
    if (object && !d->owned.contains(object))
        d->owned.append(object);
}

QList<QObject *> Application::ownedObjects() const
{
    QList<QObject *> alive;
    for (const QPointer<QObject> &object : d->owned)
        if (object)
            alive.append(object.data());
    return alive;
}

QWidget *Application::window()
{
    // Also true after the window was destroyed elsewhere; a new one is then made.
    if (!d->window) {
        d->window = new QWidget;
        d->window->setObjectName(QStringLiteral("ApplicationWindow"));
        d->window->setAttribute(Qt::WA_DontShowOnScreen);
    }
    return d->window;
}

bool Application::hasWindow() const
{
    return !d->window.isNull();
}

void Application::setExceptionHandler(ExceptionHandler handler)
{
    d->handler = std::move(handler);
}

bool Application::hasExceptionHandler() const
{
    return bool(d->handler);
}

void Application::handleException(QObject *sender, const std::exception &error)
{
    if (dynamic_cast<const Abort *>(&error))
        return;
    // A copy: the handler may replace itself while it runs.
    const ExceptionHandler handler = d->handler;
    if (!handler) {
        showStandardError(error);
        return;
    }
    // A failure of the handler goes straight to the message box and not back to the handler, which
    // could fail again without end.
    try {
        handler(sender, error);
    } catch (const Abort &) {
    } catch (const std::exception &handlerError) {
        showStandardError(handlerError);
    } catch (...) {
        showStandardError(std::runtime_error("Unknown failure"));
    }
}

void Application::handleCurrentException(QObject *sender)
{
    try {
        // Rethrows the exception being handled to find its type. Outside a catch block this would
        // terminate the process.
        throw;
    } catch (const std::exception &error) {
        handleException(sender, error);
    } catch (...) {
        handleException(sender, std::runtime_error("Unknown failure"));
    }
}

void Application::processMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool installQtTranslations(const QLocale &locale)
{
    static QPointer<QTranslator> installed;
    static QString installedFor;
    // The pointer clears itself when the QCoreApplication deletes its translator, so a later
    // application loads the texts again.
    if (installed && installedFor == locale.name())
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (installed) { // the texts of another language go
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    auto translator = std::make_unique<QTranslator>(app);
    // On failure the unique_ptr deletes the new translator. The former one is already gone, so
    // Qt's built-in English shows and the next call tries again.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // The application, as the translator's parent, deletes it from here on.
    installed = translator.release();
    installedFor = locale.name();
    return true;
}

BusyCursor::BusyCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
{
    if (m_shown)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    // The GUI application may have ended since the constructor ran. m_shown keeps each restore
    // paired with an override that was really set.
    if (m_shown && qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

void runGuarded(Application &app, QObject *sender, const std::function<void()> &f)
{
    try {
        f();
    } catch (...) {
        app.handleCurrentException(sender);
    }
}

} // namespace ui
