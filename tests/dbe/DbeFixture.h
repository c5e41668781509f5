#pragma once

// A small SQLite file made with sqlite3 directly, and a database component on it.

#include "dbe/Database.h"
#include "dbe/Error.h"
#include "dbe/Query.h"
#include "dbe/sqlite/SqliteExtension.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sqlite3.h>

// Readable failure output for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace dbetest {

// The application's schemas, known to the SQLite dialect as the application registers them.
inline const bool kSchemasRegistered = [] {
    for (const char *schema : {"ZORVA", "ZORVA_FIS", "ZORVA_PEC", "ZORVA_VEN", "ZORVA_FIN"})
        dbe::sqlite::registerSchema(QString::fromLatin1(schema));
    return true;
}();

inline void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

inline const char *kSchema = R"(
CREATE TABLE ZORVA_FIS__EMPRESA (CODIGO_EMPRESA INTEGER PRIMARY KEY, RAZAO_SOCIAL VARCHAR(60),
                                 SIF NUMBER, LOGOTIPO BLOB, OBS TEXT, CRIADA DATE);
INSERT INTO ZORVA_FIS__EMPRESA VALUES (1, 'Frigorífico Sul', 1234.5, x'424D', NULL,
                                       '2024-03-01 08:30:00');
INSERT INTO ZORVA_FIS__EMPRESA VALUES (2, 'Abatedouro Norte', NULL, NULL, 'obs', '2024-03-02 00:00:00');
CREATE TABLE ZORVA__ZORVA_SESSION (NAME VARCHAR(60), C_VALUE VARCHAR(200), N_VALUE NUMBER);
)";

class DbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("test.db"));
        runSql(path, kSchema);
        database = std::make_unique<dbe::Database>();
        database->setDatabaseName(QStringLiteral("Data_Base"));
        database->setParams(
            {QStringLiteral("SERVER NAME=") + path, QStringLiteral("USER NAME=tester")});
    }

    // A query on the alias with the given text.
    std::unique_ptr<dbe::Query> query(const QString &sql)
    {
        auto q = std::make_unique<dbe::Query>();
        q->setDatabaseName(QStringLiteral("data_base"));
        q->setSql(sql);
        return q;
    }

    // The first column of the first row of a SELECT.
    dbe::Value scalar(const QString &sql)
    {
        auto q = query(sql);
        q->open();
        return q->field(0).value();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<dbe::Database> database;
};

} // namespace dbetest
