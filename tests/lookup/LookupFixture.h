#pragma once

// A fresh application database with a few owners, towns and lots, the module started and
// synchronised with the host's connection as at run time, dialogs scripted, and every failure
// that reaches the module's exception handler recorded instead of shown.

#include "host/HostSession.h"
#include "platform/dbe/Query.h"
#include "platform/ui/ScriptedServices.h"
#include "support/TestDatabase.h"

#include <QAbstractItemView>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << (v.isNull() ? std::string("null") : v.toString().toStdString());
}
QT_END_NAMESPACE

namespace lookuptest {

class LookupFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The backend of the database: SQLite unless a fixture says otherwise.
    virtual testsupport::Backend backend() const { return testsupport::Backend::Sqlite; }

    // Runs a statement on the module's connection (alias Data_Base).
    void exec(const QString &sql);
    // The first column of every row of a statement, as text ("" for null).
    QStringList column(const QString &sql);

    // Runs `during` once the next modal dialog is running and has handled what it posted to
    // itself on showing. The dialog's own event loop runs `during`, so it sees the dialog as the
    // user does.
    static void whileModal(std::function<void()> during);

    // A key pressed on a control that has the focus, as the user types it.
    static void press(QWidget *control, Qt::Key key);
    // The grid's rows, column by column joined with "|", one string per row (display text).
    static QStringList rows(QAbstractItemView *grid);

    QTemporaryDir dir;
    QString dbPath;
    std::unique_ptr<testsupport::TestDatabase> serverDatabase; // on PostgreSQL
    ui::ScriptedServices services;
    std::unique_ptr<host::HostSession> hostSession;
    QStringList failures; // every failure the module's handler received
};

// The same fixture on each backend, for tests whose cases must come out alike on both.
class LookupOnBothBackends : public LookupFixture,
                             public ::testing::WithParamInterface<testsupport::Backend>
{
protected:
    testsupport::Backend backend() const override { return GetParam(); }
};

} // namespace lookuptest
