#include "Schema.h"

namespace server::schema {

// Dates are DATE or TIMESTAMP (stored as text "yyyy-MM-dd hh:mm:ss", midnight for plain dates),
// weights NUMBER, ids and counts INTEGER. Columns beyond those the module reads are nullable or
// defaulted, so a row can be inserted with only the columns the module names.
const char *const kDatabase = R"sql(
-- ZORVA: the application's own objects ------------------------------------------------------

-- Companies a database user may see (zorva.permissao_empresa).
CREATE TABLE IF NOT EXISTS ZORVA__PERMISSAO_EMPRESA (
    USUARIO        VARCHAR(30) NOT NULL,  -- database user, upper case
    CODIGO_EMPRESA INTEGER     NOT NULL,
    PRIMARY KEY (USUARIO, CODIGO_EMPRESA)
);

-- Messages shown for raw failure texts (ZORVA.PKG_ERRO.MENSAGEM_ERRO). PADRAO is a regular
-- expression matched case-insensitively against the raw text; rows are tried in ID order and
-- "%1" in MENSAGEM takes the first group that took part in the match.
CREATE TABLE IF NOT EXISTS ZORVA__MENSAGEM_ERRO (
    ID       INTEGER PRIMARY KEY,
    PADRAO   VARCHAR(200) NOT NULL,
    MENSAGEM VARCHAR(400) NOT NULL
);

-- Database roles and their password hashes (SET ROLE ... IDENTIFIED BY ...): PBKDF2-HMAC-SHA256
-- over the password with SAL, ITERACOES rounds. A role without a hash cannot be enabled.
CREATE TABLE IF NOT EXISTS ZORVA__PAPEL (
    NOME       VARCHAR(30) PRIMARY KEY,
    SAL        BLOB,
    HASH_SENHA BLOB,
    ITERACOES  INTEGER
);

-- ZORVA_FIS: companies and accounting ------------------------------------------------------

CREATE TABLE IF NOT EXISTS ZORVA_FIS__EMPRESA (
    CODIGO_EMPRESA INTEGER PRIMARY KEY,
    RAZAO_SOCIAL   VARCHAR(100),
    NOME_FANTASIA  VARCHAR(60),
    CNPJ           VARCHAR(18),
    LOGOTIPO       BLOB,          -- a bitmap file
    SIF            VARCHAR(10)    -- federal inspection number
);

CREATE TABLE IF NOT EXISTS ZORVA_FIS__INCONSISTENCIA_CONTABILIZACAO (
    CODIGO_EMPRESA INTEGER,
    DATA           DATE,
    CHAVE          INTEGER,
    ESPECIE        VARCHAR(40),
    DOCUMENTO      VARCHAR(40),
    DESCRICAO_ERRO TEXT
);

-- ZORVA_FIN: postal codes and towns ----------------------------------------------------------

CREATE TABLE IF NOT EXISTS ZORVA_FIN__CIDADE (
    ID_CIDADE   INTEGER PRIMARY KEY,
    DESCRICAO   VARCHAR(60),
    UF          VARCHAR(2),
    CODIGO_IBGE INTEGER
);

CREATE TABLE IF NOT EXISTS ZORVA_FIN__CEP (
    CEP           VARCHAR(8) PRIMARY KEY,
    CODIGO_CIDADE INTEGER,
    LOGRADOURO    VARCHAR(80)
);

-- ZORVA_VEN: business partners ------------------------------------------------------------

CREATE TABLE IF NOT EXISTS ZORVA_VEN__ENTIDADE (
    ID_ENTIDADE INTEGER PRIMARY KEY,
    NOME        VARCHAR(100),
    FANTASIA    VARCHAR(60),
    CPF_CNPJ    VARCHAR(18)
);

-- ZORVA_PEC: cattle purchase and slaughter ---------------------------------------------------

CREATE TABLE IF NOT EXISTS ZORVA_PEC__PROPRIEDADE_RURAL (
    ID_PROPRIEDADE_RURAL INTEGER PRIMARY KEY,
    ID_ENTIDADE          INTEGER,
    DESCRICAO            VARCHAR(80),
    CEP                  VARCHAR(8)
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__ORDEM_COMPRA_GADO (
    ID_ORDEM_COMPRA_GADO INTEGER PRIMARY KEY,
    CODIGO_EMPRESA       INTEGER,
    DATA                 DATE
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__NOTA_FISCAL_PRODUTOR (
    ID_NOTA_FISCAL_PRODUTOR INTEGER PRIMARY KEY,
    ID_ORDEM_COMPRA_GADO    INTEGER,
    ID_PROPRIEDADE_RURAL    INTEGER,
    NUMERO                  INTEGER,
    DATA_EMISSAO            DATE
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__ESPECIE_GADO (
    ID_ESPECIE_GADO INTEGER PRIMARY KEY,
    DESCRICAO       VARCHAR(40),
    SEXO            VARCHAR(1)    -- 'M' or 'F'
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__TIPIFICACAO_GADO (
    ID_TIPIFICACAO_GADO INTEGER PRIMARY KEY,
    DESCRICAO           VARCHAR(60),
    GRAXARIA            INTEGER DEFAULT 0  -- 1: the head goes to rendering
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__LOTE_ABATE (
    ID_LOTE_ABATE          INTEGER PRIMARY KEY,
    ID_ORDEM_COMPRA_GADO   INTEGER,
    DATA                   DATE,       -- the lot's day
    DATA_INICIO            TIMESTAMP,  -- start of slaughter
    NUMERO_LOTE            INTEGER,
    SEQUENCIA              INTEGER,    -- slaughter sequence of the day
    SITUACAO_LOTE          VARCHAR(1) DEFAULT 'A',  -- 'A' open, 'C' closed
    QTDE_GRAXA_BOI         INTEGER,    -- the lot's own rendering counts, when given
    QTDE_GRAXA_VACA        INTEGER,
    ID_ESPECIE_GRAXA_MACHO INTEGER
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__CARCACA_PESAGEM (
    ID_CARCACA_PESAGEM INTEGER PRIMARY KEY,
    ID_LOTE_ABATE      INTEGER,
    ID_ESPECIE_GADO    INTEGER,
    PESO1              NUMBER,  -- half carcasses, kg
    PESO2              NUMBER,
    DATA_PESAGEM       TIMESTAMP
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__REGISTRO_ABATE (
    ID_REGISTRO_ABATE INTEGER PRIMARY KEY,
    ID_LOTE_ABATE     INTEGER,
    ID_TIPIFICACAO    INTEGER,
    ID_ESPECIE        INTEGER
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__ACERTO (
    ID_ACERTO            INTEGER PRIMARY KEY,
    ID_ORDEM_COMPRA_GADO INTEGER,
    DATA                 DATE,
    CANCELADO            INTEGER DEFAULT 0,
    ID_PROPRIEDADE_RURAL INTEGER
);

CREATE TABLE IF NOT EXISTS ZORVA_PEC__ACERTO_LOTE (
    ID_ACERTO     INTEGER NOT NULL,
    ID_LOTE_ABATE INTEGER NOT NULL,
    PRIMARY KEY (ID_ACERTO, ID_LOTE_ABATE)
);

-- Indexes for the report's joins and filters.
CREATE INDEX IF NOT EXISTS ZORVA_PEC__LOTE_ABATE_INICIO ON ZORVA_PEC__LOTE_ABATE (DATA_INICIO);
CREATE INDEX IF NOT EXISTS ZORVA_PEC__LOTE_ABATE_ORDEM ON ZORVA_PEC__LOTE_ABATE (ID_ORDEM_COMPRA_GADO);
CREATE INDEX IF NOT EXISTS ZORVA_PEC__ORDEM_COMPRA_GADO_EMPRESA ON ZORVA_PEC__ORDEM_COMPRA_GADO (CODIGO_EMPRESA);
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
