#include "Schema.h"

#include "Tables.h"

namespace server::schema {

namespace {

// ZORVA.PAPEL keeps what each backend's password check needs (PBKDF2 here, bcrypt on
// PostgreSQL), so it is declared for each backend apart.
constexpr const char *kRolesAndIndexes = R"sql(
-- Database roles and their password hashes (SET ROLE ... IDENTIFIED BY ...): PBKDF2-HMAC-SHA256
-- over the password with SAL, ITERACOES rounds. A role without a hash cannot be enabled.
CREATE TABLE IF NOT EXISTS ZORVA__PAPEL (
    NOME       VARCHAR(30) PRIMARY KEY,
    SAL        BLOB,
    HASH_SENHA BLOB,
    ITERACOES  INTEGER
);

-- Indexes for the report's joins and filters.
CREATE INDEX IF NOT EXISTS ZORVA_PEC__LOTE_ABATE_INICIO ON ZORVA_PEC__LOTE_ABATE (DATA_INICIO);
CREATE INDEX IF NOT EXISTS ZORVA_PEC__LOTE_ABATE_ORDEM ON ZORVA_PEC__LOTE_ABATE (ID_ORDEM_COMPRA_GADO);
-- No index leads from a company to its purchase orders: the report's plans start from the lots of
-- the period (ZORVA_PEC__LOTE_ABATE_INICIO, which the dialect's range on TRUNC(DATA_INICIO)
-- reaches), whatever statistics the file holds. Without statistics SQLite would take the company
-- index and walk the company's whole history to find a month's lots.
DROP INDEX IF EXISTS ZORVA_PEC__ORDEM_COMPRA_GADO_EMPRESA;
CREATE INDEX IF NOT EXISTS ZORVA_PEC__NOTA_FISCAL_PRODUTOR_ORDEM ON ZORVA_PEC__NOTA_FISCAL_PRODUTOR (ID_ORDEM_COMPRA_GADO);
CREATE INDEX IF NOT EXISTS ZORVA_PEC__PROPRIEDADE_RURAL_ENTIDADE ON ZORVA_PEC__PROPRIEDADE_RURAL (ID_ENTIDADE);
-- Covering: the report counts and weighs a lot's carcasses by species from the index alone.
DROP INDEX IF EXISTS ZORVA_PEC__CARCACA_PESAGEM_LOTE;
CREATE INDEX IF NOT EXISTS ZORVA_PEC__CARCACA_PESAGEM_LOTE_PESO ON ZORVA_PEC__CARCACA_PESAGEM (ID_LOTE_ABATE, ID_ESPECIE_GADO, PESO1, PESO2);
DROP INDEX IF EXISTS ZORVA_PEC__REGISTRO_ABATE_LOTE;
CREATE INDEX IF NOT EXISTS ZORVA_PEC__REGISTRO_ABATE_LOTE_TIPO ON ZORVA_PEC__REGISTRO_ABATE (ID_LOTE_ABATE, ID_TIPIFICACAO, ID_ESPECIE);
CREATE INDEX IF NOT EXISTS ZORVA_PEC__ACERTO_ORDEM_DATA ON ZORVA_PEC__ACERTO (ID_ORDEM_COMPRA_GADO, DATA);
CREATE INDEX IF NOT EXISTS ZORVA_PEC__ACERTO_LOTE_LOTE ON ZORVA_PEC__ACERTO_LOTE (ID_LOTE_ABATE);
CREATE INDEX IF NOT EXISTS ZORVA_FIN__CEP_CIDADE ON ZORVA_FIN__CEP (CODIGO_CIDADE);

-- Fixed rows ---------------------------------------------------------------------------------

INSERT OR IGNORE INTO ZORVA__PAPEL (NOME) VALUES ('ZORVA_USER');

-- The message translations are added from server/ErrorMessages.cpp (insertMessageRows).
)sql";

} // namespace

// Dates are DATE or TIMESTAMP (stored as text "yyyy-MM-dd hh:mm:ss", midnight for plain dates),
// weights NUMBER, ids and counts INTEGER. Columns beyond those the module reads are nullable or
// defaulted, so a row can be inserted with only the columns the module names.
QString sqliteDatabase()
{
    QString sql;
    for (const Table &table : tables())
        sql += sqliteCreateTable(table) + sqliteDateTriggers(table) + QLatin1Char('\n');
    return sql + QString::fromUtf8(kRolesAndIndexes);
}

// ZORVA.ZORVA_SESSION: the host's session parameters, seen and deleted only by the session
// that wrote them. ZORVA_FIS.INCONSISTENCIA_PENDENTE: the findings of the session's last failed
// accounting posting, which grava_inconsistencia records and zera_inconsistencia drops.
const char *const kSession = R"sql(
CREATE TEMP TABLE IF NOT EXISTS ZORVA__ZORVA_SESSION (
    NAME    VARCHAR(100),
    C_VALUE VARCHAR(4000),
    N_VALUE NUMBER
);

CREATE TEMP TABLE IF NOT EXISTS ZORVA_FIS__INCONSISTENCIA_PENDENTE (
    CODIGO_EMPRESA INTEGER,
    DATA           DATE,
    CHAVE          INTEGER,
    ESPECIE        VARCHAR(40),
    DOCUMENTO      VARCHAR(40),
    DESCRICAO_ERRO TEXT
);
)sql";

} // namespace server::schema
