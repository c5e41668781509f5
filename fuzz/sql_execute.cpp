// Fuzz target: the execute path on a scratch application database. A statement may fail with
// dbe::Error; it must never crash, and a failed statement leaves no transaction behind.
#include "FuzzInput.h"
#include "platform/dbe/Connection.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/sqlite/SqliteExtension.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

// A statement may run for this many virtual machine steps (a recursive query would run forever).
constexpr int kStepBudget = 2'000'000;
int s_steps = 0;

int progress(void *)
{
    s_steps += 1000;
    return s_steps > kStepBudget ? 1 : 0;
}

// What a fuzzed statement may not do to the machine: attach other files (or create them) and
// grow values beyond a few megabytes.
int authorize(void *, int action, const char *, const char *, const char *, const char *)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

dbe::Connection *connection()
{
    static QTemporaryDir dir;
    static dbe::Connection *open = [] {
        const QString path = dir.filePath(QStringLiteral("scratch.db"));
        server::initDatabase(path);
        server::registerRoutines();
        dbe::sqlite::addConnectionHook([](sqlite3 *db, const QStringList &) {
            sqlite3_progress_handler(db, 1000, progress, nullptr);
            sqlite3_set_authorizer(db, authorize, nullptr);
            sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 4 << 20);
            sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 20);
        });
        dbe::Session &session = dbe::Session::defaultSession();
        const dbe::Handle handle = session.open(
            {QStringLiteral("SERVER NAME=sqlite:") + path, QStringLiteral("USER NAME=ZORVA")});
        return &session.connection(handle);
    }();
    return open;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_sql_execute";
    static char *argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static object that may still use Qt at exit.
    static auto *application = new QCoreApplication(argc, argv);
    (void)application;
    dbe::sqlite::setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0)); });
    connection();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    // Parameters of every type the engine binds, under names statements may use.
    dbe::Bindings bindings;
    bindings.insert(QStringLiteral("N"), input.raw<double>());
    bindings.insert(QStringLiteral("I"), qint64(input.raw<int32_t>()));
    bindings.insert(QStringLiteral("S"), input.shortText());
    bindings.insert(QStringLiteral("D"), QDate(2026, 1, 1).addDays(input.raw<int16_t>()));
    bindings.insert(QStringLiteral("EMPRESA"), double(input.byte()));
    bindings.insert(QStringLiteral("Z"), dbe::Value());
    const QString sql = input.restText();

    dbe::Connection &db = *connection();
    s_steps = 0;
    db.begin();
    try {
        db.execute(sql, bindings);
    } catch (const dbe::Error &) {
    }
    // The statement may have ended the transaction itself (COMMIT, END, ROLLBACK).
    if (db.inTransaction())
        db.rollback();
    return 0;
}
