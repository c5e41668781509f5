#pragma once

// Small RAII helpers over the sqlite3 C API for the server's own code.
#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace server {

// Throws std::runtime_error with `what` and the connection's last error message.
[[noreturn]] void throwSqlite(sqlite3 *db, const QString &what);

// Throws std::runtime_error (schema::newerVersionMessage) when the file was made by a newer
// version of the schema than this program knows.
void refuseNewerSchema(sqlite3 *db, const QString &database);

// Runs one or more statements without results; throws on failure.
void execSql(sqlite3 *db, const char *sql);

// An open database file, closed on destruction.
class Connection
{
public:
    // Opens `path`; `create` allows a missing file to be created.
    Connection(const QString &path, bool create);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    sqlite3 *get() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement, finalized on destruction. Bind indexes count from 1.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &value);   // a null QString binds NULL
    Statement &bind(int index, const QByteArray &blob); // a null QByteArray binds NULL
    Statement &bindNull(int index);

    bool step();    // true while a row is available; throws on failure
    void execute(); // step to the end, then reset for the next bindings
    void reset();

    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    int columnType(int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, ...
    bool columnIsNull(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace server
