#pragma once

#include "DialogServices.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

namespace ui {

// Dialog services for tests: records every message, beep and opened document, answers from a
// script, and touches no real clipboard, file dialog or printer dialog. Installed for its
// lifetime (the services in force before come back on destruction).
class ScriptedServices final : public DialogServices
{
public:
    struct Message
    {
        QString title;
        QString text;
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = 0;
    };

    struct PrintRequest
    {
        int maxPage = 0;
    };

    struct SaveFileRequest
    {
        QString defaultSuffix;
        QString initialPath;
        bool askOverwrite = true;
    };

    ScriptedServices();
    ~ScriptedServices() override;
    ScriptedServices(const ScriptedServices &) = delete;
    ScriptedServices &operator=(const ScriptedServices &) = delete;

    // Script. Message answers are used in order; without one, the first button offered
    // (Ok, Yes, No, Cancel in this order).
    void queueAnswer(MessageButton answer) { m_answers.enqueue(answer); }
    void setSaveFileName(const QString &path) { m_saveFileName = path; }
    // Whether the printer dialog is accepted, and the page range chosen (0, 0 = all pages).
    // With an output file the printer writes PDF there instead of to a device.
    void setPrintAnswer(bool accept, int fromPage = 0, int toPage = 0,
                        const QString &outputFile = QString());
    void setOpenDocumentResult(bool result) { m_openResult = result; }
    void setStartProgramResult(bool result) { m_startResult = result; }
    // Runs inside message(), before the answer is returned (e.g. to check the window state).
    void setOnMessage(std::function<void(const Message &)> callback)
    {
        m_onMessage = std::move(callback);
    }

    // Record.
    const QList<Message> &messages() const { return m_messages; }
    int beeps() const { return m_beeps; }
    const QList<PrintRequest> &printRequests() const { return m_printRequests; }
    int saveFileRequests() const { return int(m_saveRequests.size()); }
    const QList<SaveFileRequest> &saveFileRequestList() const { return m_saveRequests; }
    const QStringList &openedDocuments() const { return m_opened; }
    // Each started program with its arguments, as one list.
    const QList<QStringList> &startedPrograms() const { return m_started; }
    void clearRecord();

    MessageButton message(QWidget *parent, const QString &title, const QString &text,
                          MessageIcon icon, MessageButtons buttons) override;
    void beep() override { ++m_beeps; }
    void setClipboardText(const QString &text) override { m_clipboard = text; }
    QString clipboardText() override { return m_clipboard; }
    QString saveFileName(QWidget *parent, const QString &defaultSuffix, const QString &initialPath,
                         bool askOverwrite) override;
    bool printDialog(QWidget *parent, QPrinter &printer, int maxPage) override;
    bool openDocument(const QString &path) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;

private:
    DialogServices *m_previous;
    QQueue<MessageButton> m_answers;
    QString m_saveFileName;
    bool m_printAccept = true;
    int m_printFrom = 0;
    int m_printTo = 0;
    QString m_printOutputFile;
    bool m_openResult = true;
    bool m_startResult = true;
    std::function<void(const Message &)> m_onMessage;

    QList<Message> m_messages;
    int m_beeps = 0;
    QString m_clipboard;
    QList<PrintRequest> m_printRequests;
    QList<SaveFileRequest> m_saveRequests;
    QStringList m_opened;
    QList<QStringList> m_started;
};

} // namespace ui
