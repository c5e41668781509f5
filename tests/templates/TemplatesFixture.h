#pragma once

// A small SQLite database with one table of cattle for grids to show, a database component on
// it under the alias "Data_Base", an application object whose failures are recorded, and
// scripted dialogs.

#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScriptedServices.h"

#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure output for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace templatestest {

class TemplatesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A query on "Data_Base" with these lines, not opened.
    std::unique_ptr<dbe::Query> makeQuery(const QStringList &lines);
    void exec(const QString &sql);
    // Adds `count` rows numbered from 100 (CODIGO 100, 101, ...).
    void addRows(int count);

    QStringList failures; // declared first: outlives the forms the application object deletes
    ui::ScriptedServices services;
    ui::Application app;
    QTemporaryDir dir;
    std::unique_ptr<dbe::Database> database;
};

// Clicks the title of a shown grid's column with the mouse.
void clickTitle(QTableView *grid, int column);

// CODIGO, NOME, PESO, LOTE"A (a name with a double quote) and DATA of the three base rows.
inline constexpr const char *kSelectGado = "SELECT CODIGO, NOME, PESO, \"LOTE\"\"A\", DATA";
inline constexpr const char *kFromGado = "FROM GADO";

} // namespace templatestest
