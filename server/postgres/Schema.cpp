// The application database on PostgreSQL: the same tables and indexes as on SQLite, in the five
// schemas; the server routines in PL/pgSQL; the grants of the role ZORVA_USER.
#include "Schema.h"

#include "server/Schema.h"
#include "server/SearchText.h"
#include "server/Tables.h"

namespace server::postgres {

namespace {

// The schemas, the collation of the text columns, the schema version; after the tables, the role
// table (bcrypt of pgcrypto here, PBKDF2 on SQLite), the indexes and the fixed rows.
constexpr const char *kSchemas = R"sql(
CREATE SCHEMA IF NOT EXISTS zorva;
CREATE SCHEMA IF NOT EXISTS zorva_fis;
CREATE SCHEMA IF NOT EXISTS zorva_pec;
CREATE SCHEMA IF NOT EXISTS zorva_ven;
CREATE SCHEMA IF NOT EXISTS zorva_fin;
CREATE SCHEMA IF NOT EXISTS sys;

-- Texts sort as a Brazilian reads them: ICU's Brazilian Portuguese, deterministic, so that
-- equality, LIKE, GROUP BY and DISTINCT compare the bytes.
CREATE COLLATION IF NOT EXISTS zorva.pt_br (provider = icu, locale = '%1');

-- The schema version this database was made with; newer programs refuse older ones' never.
CREATE TABLE IF NOT EXISTS zorva.versao_esquema (
    versao INTEGER NOT NULL
);
)sql";

constexpr const char *kRolesAndIndexes = R"sql(
-- Database roles and their password hashes (bcrypt of pgcrypto, salt and cost in the hash).
CREATE TABLE IF NOT EXISTS zorva.papel (
    nome       VARCHAR(30) PRIMARY KEY,
    hash_senha TEXT
);

-- The indexes of the SQLite schema; and one more: the lots by their start day, which the
-- report's "TRUNC(DATA_INICIO) BETWEEN" reaches once TRUNC is inlined to date_trunc.
CREATE INDEX IF NOT EXISTS lote_abate_inicio ON zorva_pec.lote_abate (data_inicio);
CREATE INDEX IF NOT EXISTS lote_abate_dia_inicio ON zorva_pec.lote_abate (date_trunc('day', data_inicio));
CREATE INDEX IF NOT EXISTS lote_abate_ordem ON zorva_pec.lote_abate (id_ordem_compra_gado);
CREATE INDEX IF NOT EXISTS ordem_compra_gado_empresa ON zorva_pec.ordem_compra_gado (codigo_empresa);
CREATE INDEX IF NOT EXISTS nota_fiscal_produtor_ordem ON zorva_pec.nota_fiscal_produtor (id_ordem_compra_gado);
CREATE INDEX IF NOT EXISTS propriedade_rural_entidade ON zorva_pec.propriedade_rural (id_entidade);
-- The weighings of a lot by species, with their weights and their key: the report counts
-- (COUNT(ID_CARCACA_PESAGEM)) and weighs them from the index alone, as SQLite's index, which
-- holds the rowid, lets it.
DROP INDEX IF EXISTS zorva_pec.carcaca_pesagem_lote_peso;
CREATE INDEX IF NOT EXISTS carcaca_pesagem_lote_especie ON zorva_pec.carcaca_pesagem (id_lote_abate, id_especie_gado) INCLUDE (peso1, peso2, id_carcaca_pesagem);
CREATE INDEX IF NOT EXISTS registro_abate_lote_tipo ON zorva_pec.registro_abate (id_lote_abate, id_tipificacao, id_especie);
CREATE INDEX IF NOT EXISTS acerto_ordem_data ON zorva_pec.acerto (id_ordem_compra_gado, data);
CREATE INDEX IF NOT EXISTS acerto_lote_lote ON zorva_pec.acerto_lote (id_lote_abate);
CREATE INDEX IF NOT EXISTS cep_cidade ON zorva_fin.cep (codigo_cidade);

INSERT INTO zorva.papel (nome) VALUES ('ZORVA_USER') ON CONFLICT (nome) DO NOTHING;
)sql";

} // namespace

// Types: INTEGER ids and counts, VARCHAR/TEXT in the collation zorva.pt_br, BYTEA for files,
// TIMESTAMP(0) for DATE and TIMESTAMP (the server the module was written for keeps the time of
// day in a DATE), NUMERIC for NUMBER, weights NUMERIC(12,3) (kg).
QString tables()
{
    QString sql = QString::fromUtf8(kSchemas).arg(QLatin1String(schema::kTextOrder));
    for (const schema::Table &table : schema::tables())
        sql += schema::postgresCreateTable(table) + QLatin1Char('\n');
    return sql + QString::fromUtf8(kRolesAndIndexes);
}

// The routines. Package routines SCHEMA.PACKAGE.ROUTINE are the functions
// schema.package__routine. Routines that read or write what the role ZORVA_USER may not touch
// run with their owner's rights (SECURITY DEFINER) and a fixed search path. A session's state
// (current company, formats) lives in settings of the session ("zorva.*").
const char *const kRoutines = R"sql(
CREATE OR REPLACE FUNCTION zorva.pkg_zorva__set_empresa(codigo double precision) RETURNS void
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF codigo IS NULL THEN
        PERFORM set_config('zorva.empresa', '', false);
        RETURN;
    END IF;
    -- A whole number that a 64-bit integer holds (NaN compares above every number).
    IF NOT (codigo >= -9223372036854775808 AND codigo < 9223372036854775808)
       OR codigo <> trunc(codigo) THEN
        RAISE EXCEPTION USING ERRCODE = '22P02',
            MESSAGE = format('ORA-01722: invalid number: company code ''%s''', codigo);
    END IF;
    PERFORM set_config('zorva.empresa', trunc(codigo)::numeric::bigint::text, false);
END $$;

CREATE OR REPLACE FUNCTION zorva.pkg_zorva__set_empresa(codigo text) RETURNS void
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    numero double precision;
BEGIN
    BEGIN
        numero := btrim(codigo)::double precision;
    EXCEPTION WHEN others THEN
        RAISE EXCEPTION USING ERRCODE = '22P02',
            MESSAGE = format('ORA-01722: invalid number: company code ''%s''', codigo);
    END;
    PERFORM zorva.pkg_zorva__set_empresa(numero);
END $$;

CREATE OR REPLACE FUNCTION zorva.pkg_zorva__get_empresa() RETURNS bigint
    LANGUAGE sql STABLE AS $$SELECT nullif(current_setting('zorva.empresa', true), '')::bigint$$;

CREATE OR REPLACE FUNCTION zorva.permissao_empresa(codigo double precision) RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM zorva.permissao_empresa p
                              WHERE p.usuario = upper(session_user::text) COLLATE "C"
                                AND p.codigo_empresa = $1) THEN 1 ELSE 0 END
$$;

-- A URL with its secrets masked, as dbe::maskedUrl masks it: the password of its user part, and
-- the value of every query entry but those naming the server's address.
CREATE OR REPLACE FUNCTION zorva.url_sem_segredos(url text) RETURNS text
    LANGUAGE sql IMMUTABLE AS $$
    SELECT regexp_replace(
             regexp_replace(url, '^([A-Za-z][A-Za-z0-9+.-]*://[^/@\s:]*):[^/@\s]*@', '\1:***@'),
             '([?&])(?!(?:host|hostaddr|port|dbname|user)=)([^=&#\s]+)=[^&#\s]*', '\1\2=***',
             'gi')
$$;

-- The raw text with passwords masked, as the SQLite server masks them (dbe::withoutSecrets):
-- the word after IDENTIFIED BY, the values of password=, passwd=, pwd=, senha=, then in every
-- URI what zorva.url_sem_segredos masks.
CREATE OR REPLACE FUNCTION zorva.sem_segredos(texto text) RETURNS text
    LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    uri constant text := '[A-Za-z][A-Za-z0-9+.-]*://[^\s''"]+';
    resto text;
    achado text;
    inicio integer;
    resultado text := '';
BEGIN
    resto := regexp_replace(
               regexp_replace(texto, '(IDENTIFIED\s+BY\s+)("[^"]*"|''[^'']*''|\S+)', '\1***',
                              'gi'),
               '\y(password|passwd|pwd|senha)(\s*[=:]\s*)("[^"]*"|''[^'']*''|[^\s;,]+)',
               '\1\2***', 'gi');
    LOOP
        inicio := regexp_instr(resto, uri);
        EXIT WHEN inicio IS NULL OR inicio = 0;
        achado := regexp_substr(resto, uri);
        resultado := resultado || substr(resto, 1, inicio - 1) || zorva.url_sem_segredos(achado);
        resto := substr(resto, inicio + length(achado));
    END LOOP;
    RETURN resultado || resto;
END $$;

CREATE OR REPLACE FUNCTION zorva.pkg_erro__mensagem_erro(texto text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    seguro text;
    linha record;
    achado text[];
    detalhe text;
BEGIN
    IF texto IS NULL THEN
        RETURN NULL;
    END IF;
    seguro := zorva.sem_segredos(texto);
    FOR linha IN SELECT padrao, mensagem FROM zorva.mensagem_erro ORDER BY id LOOP
        BEGIN
            -- The empty group at the end tells the pattern's own groups from the whole match.
            -- The patterns read as on SQLite, whatever the column's collation.
            achado := regexp_match(seguro COLLATE "C", '(?:' || linha.padrao || ')()', 'i');
        EXCEPTION WHEN invalid_regular_expression THEN
            CONTINUE;
        END;
        IF achado IS NOT NULL THEN
            detalhe := '';
            FOR i IN 1 .. array_length(achado, 1) - 1 LOOP
                IF coalesce(achado[i], '') <> '' THEN
                    detalhe := achado[i];
                    EXIT;
                END IF;
            END LOOP;
            RETURN replace(linha.mensagem, '%1', detalhe);
        END IF;
    END LOOP;
    seguro := regexp_replace(btrim(seguro, E' \t\n\r\f\v'), '^\s*[A-Z]{2,4}-\d{4,5}:\s*', '');
    IF seguro = '' THEN
        RETURN 'Erro no banco de dados.';
    END IF;
    RETURN 'Erro no banco de dados: ' || seguro;
END $$;

-- A session makes its pending table with the first statement that names it (the driver's
-- session tables): a session without one has nothing pending.
CREATE OR REPLACE FUNCTION zorva_fis.pkg_inconsistencia_contabil__grava_inconsistencia()
    RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF to_regclass('pg_temp.inconsistencia_pendente') IS NULL THEN
        RETURN;
    END IF;
    INSERT INTO zorva_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM pg_temp.inconsistencia_pendente ORDER BY ordem;
END $$;

CREATE OR REPLACE FUNCTION zorva_fis.pkg_inconsistencia_contabil__zera_inconsistencia()
    RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF to_regclass('pg_temp.inconsistencia_pendente') IS NOT NULL THEN
        DELETE FROM pg_temp.inconsistencia_pendente;
    END IF;
END $$;

-- The session's language and formats: those values are stored in until set_nls_parameters
-- switches to the application's.
CREATE OR REPLACE FUNCTION zorva.set_nls_parameters() RETURNS void
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM set_config('zorva.nls_date_format', 'DD/MM/YYYY', false);
    PERFORM set_config('zorva.nls_numeric_characters', ',.', false);
    PERFORM set_config('zorva.nls_language', 'BRAZILIAN PORTUGUESE', false);
    PERFORM set_config('zorva.nls_territory', 'BRAZIL', false);
END $$;

CREATE OR REPLACE FUNCTION zorva.nls_parameter(nome text) RETURNS text
    LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce(nullif(current_setting('zorva.' || lower(p.nome), true), ''), p.padrao)
      FROM (VALUES ('NLS_DATE_FORMAT', 'YYYY-MM-DD HH24:MI:SS'),
                   ('NLS_NUMERIC_CHARACTERS', '.,'),
                   ('NLS_LANGUAGE', 'AMERICAN'),
                   ('NLS_TERRITORY', 'AMERICA')) AS p (nome, padrao)
     WHERE p.nome = upper(btrim($1))
$$;
)sql";

// ZORVA.SEM_ACENTO: translate() with the accented letters, then the combining accents dropped.
// translate() compares every character with every letter of its list, so a text of ASCII alone
// (as many bytes as characters: most names) is given back as it is, which keeps a search over
// 200,000 such names at the cost of the plain one. IMMUTABLE and a single expression, so the
// server inlines it into a search's condition. A value of another type (a number, a date: a
// search of such a column) is read as text, as on SQLite; a text, and an untyped parameter,
// take the first.
QString searchComparison()
{
    QString accents;
    for (char16_t c = kFirstCombiningAccent; c <= kLastCombiningAccent; ++c)
        accents += QChar(c);
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION zorva.sem_acento(texto text) RETURNS text\n"
               "    LANGUAGE sql IMMUTABLE PARALLEL SAFE\n"
               "    AS $$SELECT CASE WHEN octet_length($1) = length($1) THEN $1\n"
               "                     ELSE regexp_replace(translate($1, '%1', '%2'), '[%3]', '', "
               "'g') END$$;\n"
               "CREATE OR REPLACE FUNCTION zorva.sem_acento(valor anyelement) RETURNS text\n"
               "    LANGUAGE sql IMMUTABLE PARALLEL SAFE\n"
               "    AS $$SELECT zorva.sem_acento($1::text)$$;\n")
        .arg(QString::fromUtf16(kAccentedLetters), QString::fromUtf16(kPlainLetters), accents);
}

// SYS.SET_ROLE: the password check of SET ROLE ... IDENTIFIED BY. %1 is the schema of pgcrypto.
const char *const kSetRole = R"sql(
CREATE OR REPLACE FUNCTION sys.set_role(papel text, senha text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS $$
DECLARE
    nome_papel text := upper(btrim(papel));
    guardado text;
BEGIN
    SELECT hash_senha INTO guardado FROM zorva.papel WHERE nome = nome_papel;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = '42704',
            MESSAGE = format('ORA-01919: role ''%s'' does not exist', nome_papel);
    END IF;
    IF guardado IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = '28P01',
            MESSAGE = format('ORA-01979: invalid password for role %s: the role has no password '
                             '(set ZORVA_ROLE_PASSWORD and run init-db)', nome_papel);
    END IF;
    IF senha IS NULL OR crypt(senha, guardado) <> guardado THEN
        RAISE EXCEPTION USING ERRCODE = '28P01',
            MESSAGE = format('ORA-01979: invalid password for role %s', nome_papel);
    END IF;
END $$;
)sql";

// The role the module enables: it reads what the module reads, clears the recorded
// inconsistencies, runs the routines, and nothing more. Functions run by nobody else.
const char *const kGrants = R"sql(
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zorva_user') THEN
        CREATE ROLE zorva_user NOLOGIN;
    END IF;
END $$;

GRANT USAGE ON SCHEMA zorva, zorva_fis, zorva_pec, zorva_ven, zorva_fin TO zorva_user;
GRANT USAGE ON SCHEMA zorva, sys TO PUBLIC;
GRANT SELECT ON zorva.versao_esquema TO PUBLIC;
GRANT SELECT ON zorva_fis.empresa, zorva_fis.inconsistencia_contabilizacao,
                zorva_pec.lote_abate, zorva_pec.ordem_compra_gado,
                zorva_pec.nota_fiscal_produtor, zorva_pec.propriedade_rural,
                zorva_pec.carcaca_pesagem, zorva_pec.especie_gado, zorva_pec.acerto,
                zorva_pec.acerto_lote, zorva_pec.registro_abate, zorva_pec.tipificacao_gado,
                zorva_ven.entidade, zorva_fin.cep, zorva_fin.cidade
   TO zorva_user;
GRANT DELETE ON zorva_fis.inconsistencia_contabilizacao TO zorva_user;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA zorva, zorva_fis FROM PUBLIC;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA zorva, zorva_fis TO zorva_user;
REVOKE ALL ON FUNCTION sys.set_role(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION sys.set_role(text, text) TO PUBLIC;
)sql";

} // namespace server::postgres
