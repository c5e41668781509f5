#pragma once

// A small application database for the origin map: one company with a handful of species,
// towns, owners and properties; each test adds the lots it needs. The module's queries reach it
// through the alias "Data_Base".

#include "platform/dbe/Database.h"
#include "reports/origin_map/OriginMapRun.h"
#include "support/TestDatabase.h"

#include <QImage>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <ostream>
#include <utility>

namespace dbe {
class Connection;
class Session;
} // namespace dbe

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace fixture {

// Species and typifications of the base rows.
enum Especie { Boi = 1, Vaca = 2, Novilho = 3, Novilha = 4 };
enum Tipificacao { Normal = 1, Graxaria = 2 };
// Properties: 1 in Goiânia, 2 in Anápolis, 3 without postal code, 4 with an unknown one,
// 5 whose owner has no record.
enum Propriedade { Goiania = 1, Anapolis = 2, SemCep = 3, CepDesconhecido = 4, SemDono = 5 };

struct Carcass
{
    int especie = Boi;
    QVariant peso1 = 100.0;
    QVariant peso2 = 100.0;
};

struct Lot
{
    int numero = 1;
    int sequencia = 1;
    QString inicio = QStringLiteral("2026-03-10 08:00:00"); // DATA_INICIO; DATA is its day
    QString situacao = QStringLiteral("C");
    int empresa = 1;
    QList<int> notas = {Goiania}; // properties with a producer's invoice on the order
    QVariant acertoPropriedade;   // the settlement's property; null: none in particular
    QString acertoData;           // default: the day of `inicio`
    bool acertoCancelado = false;
    bool vinculado = true; // settlement linked to the lot (ACERTO_LOTE)
    QList<Carcass> carcacas;
    QList<std::pair<int, int>> registros; // slaughter records: species, typification
    QVariant graxaBoi, graxaVaca, especieGraxaMacho;
};

// How a SQLite file keeps its changes: in write-ahead-log mode, as init-db makes it, or in
// rollback-journal mode, as before (support/RollbackJournal.h).
enum class Journal { WriteAheadLog, Rollback };

class Database
{
public:
    explicit Database(testsupport::Backend backend = testsupport::Backend::Sqlite,
                      Journal journal = Journal::WriteAheadLog);
    ~Database();

    // False when the backend cannot run here (reason() says why).
    bool available() const { return m_test.available(); }
    QString reason() const { return m_test.reason(); }
    QString path() const; // the SQLite file, or the PostgreSQL database's name
    // SERVER NAME for a connection of `user` (as the batch command's --db takes it).
    QString serverName(const QString &user) const { return m_test.serverName(user); }
    // One statement in the module's dialect on the fixture's own connection, its values bound
    // to :1, :2, ... in order.
    void exec(const QString &sql, const QVariantList &values = {});
    void addCompany(int code, const QString &name, const QString &sif, bool permitted = true);
    void setLogo(int company, const QImage &image); // stored as a bitmap file
    void setCurrentCompany(int company);            // of the "Data_Base" session
    void addLot(const Lot &lot);

    dbe::Database &dataBase() { return *m_database; }

private:
    int nextId() { return ++m_lastId; }

    testsupport::TestDatabase m_test;
    std::unique_ptr<dbe::Session> m_session; // the fixture's own connection
    dbe::Connection *m_admin = nullptr;
    std::unique_ptr<dbe::Database> m_database;
    int m_lastId = 1000;
};

// The choice most tests run: company 1, 10/03/2026 only, by lot number.
origin_map::Choice defaultChoice();

} // namespace fixture
