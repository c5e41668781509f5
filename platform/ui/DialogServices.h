#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;
class QWidget;

namespace ui {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButton { Ok = 1, Yes = 2, No = 4, Cancel = 8 };
using MessageButtons = int; // or-ed MessageButton values

// Every dialog, sound and desktop service the code needs goes through here, so tests can script
// them. The Qt implementation is the default; tests install a scripted one.
class DialogServices
{
public:
    virtual ~DialogServices() = default;

    // Returns the button pressed.
    virtual MessageButton message(QWidget *parent, const QString &title, const QString &text,
                                  MessageIcon icon, MessageButtons buttons) = 0;
    virtual void beep() = 0;
    virtual void setClipboardText(const QString &text) = 0;
    virtual QString clipboardText() = 0;
    // The save-file dialog, without a file type filter; a name typed without a suffix gets
    // defaultSuffix. askOverwrite: whether choosing an existing file asks first. Empty when
    // cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &defaultSuffix,
                                 const QString &initialPath, bool askOverwrite) = 0;
    // Lets the user pick printer, page range and copies; false when cancelled.
    // fromPage/toPage are 0 when all pages are to be printed.
    virtual bool printDialog(QWidget *parent, QPrinter &printer, int maxPage) = 0;
    // Opens a file with the desktop's program for it (spreadsheet, PDF viewer); false on failure.
    virtual bool openDocument(const QString &path) = 0;
    // Starts a program detached from this process (e.g. an office program on a file); false
    // when it cannot be started.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;

    // The services in force (Qt by default).
    static DialogServices &instance();
    // Replaces the services in force (tests); returns the previous ones. nullptr restores Qt's.
    static void install(DialogServices *services);
};

// Captions of the standard message boxes and their buttons, replaceable per language (a form's
// translator sets them). Keys: "warning", "error", "information", "confirmation", "yes", "no",
// "ok", "cancel", "abort", "retry", "ignore", "all", "noToAll", "yesToAll", "help". Built in:
// the English words.
QString messageDialogText(const QString &key);
void setMessageDialogText(const QString &key, const QString &text);
bool isMessageDialogTextKey(const QString &key);
// The width a window needs to show `title` whole in its title bar: the title in the desktop's
// title font (bold) and room for the window's icon and three buttons beside it.
int titleBarWidth(const QString &title);
// The standard caption for a message box with this icon ("Warning", "Error", ...).
QString messageCaption(MessageIcon icon);

// Shorthands over instance(). An empty title takes the standard caption of the icon.
MessageButton showMessage(const QString &text, MessageIcon icon,
                          MessageButtons buttons = int(MessageButton::Ok),
                          const QString &title = QString(), QWidget *parent = nullptr);

} // namespace ui
