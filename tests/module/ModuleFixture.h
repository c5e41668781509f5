#pragma once

// A fresh application database in a temporary folder, the module started as at load, and the
// host's side (its connection and session rows) on demand. Dialogs are scripted.

#include "host/HostSession.h"
#include "platform/dbe/Query.h"
#include "platform/ui/ScriptedServices.h"

#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace moduletest {

inline constexpr const char *kRolePassword = "s3cret-r0le";

// A row of ZORVA.ZORVA_SESSION; a missing value is NULL.
struct SessionRow
{
    QString name;
    std::optional<QString> value;
    double position;
};

// Sets up the environment the module's configuration and the server read, and the database.
class DatabaseFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the host's connection (company set, "*BDE*" rows written).
    host::HostSession &openHost(int company = 1, int language = 1);
    // Runs a statement on the host's connection; parameters bind by name.
    void hostExec(const QString &sql, const QVariantMap &params = {});
    // The session table's rows on the host's connection, as "NAME=C_VALUE", by N_VALUE.
    QStringList hostSessionRows();
    // Replaces every row of the session table with these.
    void setSessionRows(const QList<SessionRow> &rows);

    QTemporaryDir dir;
    QString dbPath;
    ui::ScriptedServices services;
    std::unique_ptr<host::HostSession> hostSession;
};

// DatabaseFixture with the module started (module::startUp) and unloaded afterwards.
class ModuleFixture : public DatabaseFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace moduletest
