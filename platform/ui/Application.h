#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

class QLocale;
class QWidget;

namespace ui {

// The silent abort: thrown to cancel an operation without a message; handlers swallow it.
struct Abort : std::exception
{
    const char *what() const noexcept override { return "Operation aborted"; }
};

// A library's own application object: owns the library's shared forms, has a hidden window of
// its own and holds the replaceable exception handler. It uses the process's QApplication and
// creates one only when the host has none.
class Application : public QObject
{
    Q_OBJECT
public:
    // Handler for failures that escape event handlers. Receives the object where the failure
    // arose and the failure's message text (exceptions are reduced to their text here).
    using ExceptionHandler = std::function<void(QObject *sender, const std::exception &error)>;

    explicit Application(QObject *parent = nullptr);
    ~Application() override; // destroys every object it still owns (children)

    // Takes ownership of a form or object: destroyed with the application object unless it was
    // destroyed before. Widgets cannot have a QObject parent, hence this list.
    void own(QObject *object);
    QList<QObject *> ownedObjects() const;

    // The hidden window; created on the first call.
    QWidget *window();
    bool hasWindow() const;

    void setExceptionHandler(ExceptionHandler handler); // replaces any handler set before
    bool hasExceptionHandler() const;

    // Hands a failure to the handler; without a handler, the standard error message box
    // (through the dialog services). ui::Abort shows nothing. A failure thrown by the handler
    // itself is shown with the standard error message box.
    void handleException(QObject *sender, const std::exception &error);
    void handleCurrentException(QObject *sender); // inside a catch(...) block

    // Processes pending window messages (events), as the platform's ProcessMessages does.
    static void processMessages();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Qt's own texts (print, file and message dialogs) in the language of `locale`, from the Qt
// translations installed with the system (qtbase_<language>.qm under Qt's translations path).
// One translator per process, owned by the QCoreApplication; loading for another locale
// replaces it. False when no translation exists for the locale (English, C): Qt's built-in
// English stays. The application object calls it with the user's locale.
bool installQtTranslations(const QLocale &locale);

// The busy cursor over every window of the process while it lives (a report run, pages being
// produced); nested ones stack. Scope it to the work itself: a dialog opened meanwhile would
// show it too. Does nothing without a GUI application (batch commands).
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_shown;
};

// Runs f; any exception goes to app.handleException and never leaves this call.
void runGuarded(Application &app, QObject *sender, const std::function<void()> &f);

// Every event handler of a form is connected through this, so that no exception crosses Qt's
// event loop: connects signal to a lambda that runs the handler under runGuarded.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection bindHandler(Application &app, Sender *sender, Signal signal,
                                    QObject *context, Handler handler)
{
    QPointer<Application> appRef(&app);
    return QObject::connect(sender, signal, context, [appRef, sender, handler](auto &&...args) {
        if (!appRef)
            return;
        runGuarded(*appRef, sender, [&] { handler(args...); });
    });
}

} // namespace ui
