/*
 * Stands in for the user: each request is first recorded, then answered from values set
 * beforehand. The constructor puts the object in force and the destructor hands back to the
 * services found then. Answers must therefore be set before the code under test asks for them.
 */
#include "ScriptedServices.h"

#include <QPrinter>

namespace ui {

ScriptedServices::ScriptedServices() : m_previous(&DialogServices::instance())
{
    DialogServices::install(this);
}

ScriptedServices::~ScriptedServices()
{
    // Services installed later by someone else are left in force. The inner check keeps an object
    // being destroyed from being installed again.
    if (&DialogServices::instance() == this)
        DialogServices::install(m_previous == this ? nullptr : m_previous);
}

void ScriptedServices::setPrintAnswer(bool accept, int fromPage, int toPage,
                                      const QString &outputFile)
{
    // All four values are replaced, so a call without an output file drops an earlier one.
    m_printAccept = accept;
    m_printFrom = fromPage;
    m_printTo = toPage;
    m_printOutputFile = outputFile;
}

void ScriptedServices::clearRecord()
{
    // Queued answers, other preset results and the clipboard text are kept.
    m_messages.clear();
    m_beeps = 0;
    m_printRequests.clear();
    m_saveRequests.clear();
    m_opened.clear();
    m_started.clear();
}

MessageButton ScriptedServices::message(QWidget *, const QString &title, const QString &text,
                                        MessageIcon icon, MessageButtons buttons)
{
    const Message message{title, text, icon, buttons};
    m_messages.append(message);
    // Runs before the queue is read, so the callback can still queue the answer to this very
    // message. A queued answer is not checked against the buttons offered.
    if (m_onMessage)
        m_onMessage(message);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    for (MessageButton b :
         {MessageButton::Ok, MessageButton::Yes, MessageButton::No, MessageButton::Cancel})
        if (buttons & int(b))
            return b;
    return MessageButton::Ok;
}

QString ScriptedServices::saveFileName(QWidget *, const QString &defaultSuffix,
                                       const QString &initialPath, bool askOverwrite)
{
    m_saveRequests.append(SaveFileRequest{defaultSuffix, initialPath, askOverwrite});
    return m_saveFileName;
}

bool ScriptedServices::printDialog(QWidget *, QPrinter &printer, int maxPage)
{
    m_printRequests.append(PrintRequest{maxPage});
    // A refused dialog is still recorded but leaves the printer untouched.
    if (!m_printAccept)
        return false;
    // toPage counts only when fromPage is above 0.
    if (m_printFrom > 0) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(m_printFrom, m_printTo);
    } else {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
    if (!m_printOutputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_printOutputFile);
    }
    return true;
}

bool ScriptedServices::openDocument(const QString &path)
{
    m_opened.append(path);
    return m_openResult;
}

bool ScriptedServices::startProgram(const QString &program, const QStringList &arguments)
{
    m_started.append(QStringList{program} + arguments);
    return m_startResult;
}

} // namespace ui
