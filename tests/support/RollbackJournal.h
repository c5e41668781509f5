#pragma once

// A SQLite file in rollback-journal mode, as a desk's file was before init-db switched it to
// write-ahead logging: there another program's exclusive transaction keeps readers out, so a
// test can take the path of a read that meets a lock. (In write-ahead-log mode every open
// connection keeps a shared lock on the file, and nothing keeps a reader out.)

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <stdexcept>

namespace testsupport {

// Switches a file that no connection has open. Throws std::runtime_error.
inline void useRollbackJournal(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *mode = nullptr;
    bool switched = false;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA journal_mode = DELETE", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW)
        switched =
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(mode, 0))) == "delete";
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(mode);
    sqlite3_close(db);
    if (!switched)
        throw std::runtime_error("cannot switch " + path.toStdString() +
                                 " to rollback-journal mode: " + message);
}

} // namespace testsupport
