/*
 * Provides message boxes, file and print dialogs, the clipboard and program starts through Qt,
 * behind a replaceable interface. showMessage chooses a caption and passes the call to
 * DialogServices::instance(), which is the installed object or else the single Qt implementation.
 * Two things are shared by the whole process: the installed pointer and the table of message
 * texts. The Qt message box reads its button captions from that table when it is built, so a
 * changed text shows from the next box on.
 */
#include "DialogServices.h"
#include "DesktopApplications.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

namespace ui {

namespace {

// Ties a button flag to Qt's button and to the key of its caption. message() uses it both ways:
// from flag to Qt button when it builds the box, and back again for the answer.
struct ButtonText
{
    MessageButton button;
    QMessageBox::StandardButton qtButton;
    const char *key;
};

// A new MessageButton value needs a row here; without one message() neither shows it nor reports
// it as pressed. The rows also set the order in which buttons are added.
constexpr ButtonText kButtons[] = {
    {MessageButton::Ok, QMessageBox::Ok, "ok"},
    {MessageButton::Yes, QMessageBox::Yes, "yes"},
    {MessageButton::No, QMessageBox::No, "no"},
    {MessageButton::Cancel, QMessageBox::Cancel, "cancel"},
};

// The keys listed here are also the ones isMessageDialogTextKey accepts, so a key added here can
// be replaced by a translation at once.
QHash<QString, QString> builtInMessageTexts()
{
    return {{"warning", "Warning"},
            {"error", "Error"},
            {"information", "Information"},
            {"confirmation", "Confirm"},
            {"yes", "&Yes"},
            {"no", "&No"},
            {"ok", "OK"},
            {"cancel", "Cancel"},
            {"abort", "&Abort"},
            {"retry", "&Retry"},
            {"ignore", "&Ignore"},
            {"all", "&All"},
            {"noToAll", "N&o to All"},
            {"yesToAll", "Yes to &All"},
            {"help", "&Help"}};
}

// The table is built on first use, so it is ready even for a call made while other statics are
// being initialised. It is returned by reference because setMessageDialogText changes it in place.
QHash<QString, QString> &messageTexts()
{
    static QHash<QString, QString> texts = builtInMessageTexts();
    return texts;
}

class QtDialogServices final : public DialogServices
{
public:
    MessageButton message(QWidget *parent, const QString &title, const QString &text,
                          MessageIcon icon, MessageButtons buttons) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setText(text);
        box.setIcon(qtIcon(icon));
        for (const ButtonText &b : kButtons) {
            // The flags are bits: 10 is Yes (2) plus Cancel (8) and shows those two buttons.
            if (buttons & int(b.button)) {
                QAbstractButton *qb = box.addButton(b.qtButton);
                qb->setText(messageDialogText(QString::fromLatin1(b.key)));
            }
        }
        // With no known flag set, for example buttons == 0, the box still gets an OK button.
        if (box.buttons().isEmpty())
            box.addButton(QMessageBox::Ok)->setText(messageDialogText(QStringLiteral("ok")));
        // Must follow setWindowTitle, whose text it measures, and come before exec, which shows
        // the box.
        fitTitle(box);
        box.exec();
        // Without a clicked button this is NoButton, which matches no row, so the fallback below
        // answers: for Yes and No (6) that is No.
        const auto pressed = box.standardButton(box.clickedButton());
        for (const ButtonText &b : kButtons)
            if (b.qtButton == pressed)
                return b.button;
        // Closed without a button: the answer of Escape.
        return (buttons & int(MessageButton::Cancel)) ? MessageButton::Cancel
               : (buttons & int(MessageButton::No))   ? MessageButton::No
                                                      : MessageButton::Ok;
    }

    void beep() override { QApplication::beep(); }

    void setClipboardText(const QString &text) override
    {
        QGuiApplication::clipboard()->setText(text);
    }

    QString clipboardText() override { return QGuiApplication::clipboard()->text(); }

    QString saveFileName(QWidget *parent, const QString &defaultSuffix, const QString &initialPath,
                         bool askOverwrite) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        // Qt's option is the negative of the parameter, hence the '!'.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
        const QFileInfo initial(initialPath);
        // A folder only sets where the dialog opens. Any other path that is not empty is
        // preselected as a file, whether or not it exists yet, and an empty one leaves Qt's
        // default.
        if (initial.isDir())
            dialog.setDirectory(initialPath);
        else if (!initialPath.isEmpty())
            dialog.selectFile(initialPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    bool printDialog(QWidget *parent, QPrinter &printer, int maxPage) override
    {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        // A maxPage of 0 or less leaves Qt's own limits for the page range in place.
        if (maxPage > 0)
            dialog.setMinMax(1, maxPage);
        return dialog.exec() == QDialog::Accepted;
    }

    bool openDocument(const QString &path) override
    {
        // The desktop's opener reports success as soon as it starts, also when no program will
        // open the file; the default application is found here and started itself.
        const DesktopApplication application = defaultApplicationFor(path);
        // With no valid application no process is started. The result tells whether the program
        // started, not whether it could read the file.
        return application.isValid() &&
               QProcess::startDetached(application.program, application.arguments);
    }

    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }

private:
    // A box as narrow as its text ("Data inválida") would show its title cut ("W…ng"): the
    // window manager writes the title in its own font, beside the window's icon and its
    // buttons. The box is made at least as wide as the title in the desktop's title font and
    // room for those four, each as wide as the title bar is high; never wider than the screen.
    static void fitTitle(QMessageBox &box)
    {
        // The width is added through the box's grid; a box with another layout simply keeps its
        // own width.
        auto *grid = qobject_cast<QGridLayout *>(box.layout());
        if (!grid)
            return;
        int needed = titleBarWidth(box.windowTitle());
        if (const QScreen *screen = box.screen())
            needed = std::min(needed, screen->availableGeometry().width());
        // QMessageBox works out its size from its layout, so a width set on the box itself would
        // not last. A spacer without height in a new row below the others, across all columns,
        // widens the layout instead. The grid takes ownership of it.
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }

    static QMessageBox::Icon qtIcon(MessageIcon icon)
    {
        // There is no default label, so a compiler can warn when a new MessageIcon value has no
        // case.
        switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
        }
        return QMessageBox::NoIcon;
    }
};

QtDialogServices &qtServices()
{
    static QtDialogServices services;
    return services;
}

// Not owned: nothing here deletes it, so whoever installs an object must keep it alive until
// another one, or nullptr, is installed.
DialogServices *s_installed = nullptr;

} // namespace

// The pointer is read on each call, so an install takes effect from the next call; a reference
// kept from before still means the old services.
DialogServices &DialogServices::instance()
{
    return s_installed ? *s_installed : qtServices();
}

void DialogServices::install(DialogServices *services)
{
    s_installed = services;
}

QString messageDialogText(const QString &key)
{
    // An unknown key comes back as its own text, so a caption is not left blank.
    return messageTexts().value(key, key);
}

void setMessageDialogText(const QString &key, const QString &text)
{
    // Unknown keys are ignored, which keeps the table to the built-in set of keys.
    if (isMessageDialogTextKey(key))
        messageTexts().insert(key, text);
}

bool isMessageDialogTextKey(const QString &key)
{
    // A separate copy of the built-in texts, of which only the keys are used; replaced captions do
    // not affect it.
    static const QHash<QString, QString> keys = builtInMessageTexts();
    return keys.contains(key);
}

int titleBarWidth(const QString &title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true); // as window managers usually write the active window's title
    const QFontMetrics metrics(font);
    // With a font 16 pixels high a button counts as 24, so the four take 96 and the margins 24: a
    // title 200 pixels wide needs 320.
    const int button = metrics.height() + 8;
    constexpr int kDecorations = 4; // the window's icon, minimise, maximise, close
    constexpr int kMargins = 24;
    return metrics.horizontalAdvance(title) + kDecorations * button + kMargins;
}

QString messageCaption(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning:
        return messageDialogText(QStringLiteral("warning"));
    case MessageIcon::Error:
        return messageDialogText(QStringLiteral("error"));
    case MessageIcon::Information:
        return messageDialogText(QStringLiteral("information"));
    case MessageIcon::Question:
        return messageDialogText(QStringLiteral("confirmation"));
    case MessageIcon::None:
        break;
    }
    // A box without an icon has no standard caption and shows the application's name.
    return QCoreApplication::applicationName();
}

MessageButton showMessage(const QString &text, MessageIcon icon, MessageButtons buttons,
                          const QString &title, QWidget *parent)
{
    return DialogServices::instance().message(
        parent, title.isEmpty() ? messageCaption(icon) : title, text, icon, buttons);
}

} // namespace ui
