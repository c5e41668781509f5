// ZORVA.PKG_ERRO.MENSAGEM_ERRO on SQLite and the translation rows the database ships with.
#include "ErrorMessages.h"

#include "Sqlite.h"

#include <QList>
#include <QRegularExpression>
#include <utility>

namespace server {

namespace {

// The failures a user of the report module can meet, worded for the office clerk who reads
// them. Codes of the Oracle-flavoured servers, SQLite's texts, PostgreSQL's texts and the
// output files' causes (platform/io) share the rows that give the same message. Rows are tried
// in ID order, so the more particular pattern takes the lower ID. A pattern stays within the 400
// characters of PADRAO.
constexpr const char *kConnectionLost =
    "A conexão com o banco de dados foi perdida ou não pôde ser estabelecida. Tente novamente.";

constexpr const char *kInvalidNumber = "Número inválido.";
constexpr const char *kInvalidDate = "Data inválida: verifique o dia, o mês e o ano informados.";

constexpr MessageRow kMessageRows[] = {
    // Keys and required values.
    {10,
     R"re(ORA-00001|UNIQUE constraint failed|PRIMARY KEY constraint failed|duplicate key value violates unique constraint)re",
     "Registro duplicado: já existe um registro com esta chave."},
    {20,
     R"re(ORA-02291|FOREIGN KEY constraint failed|insert or update on table \S+ violates foreign key constraint)re",
     "Registro relacionado não encontrado ou ainda em uso: a operação violaria a integridade dos "
     "dados."},
    {21, R"re(ORA-02292|update or delete on table \S+ violates foreign key constraint)re",
     "Este registro não pode ser excluído porque há outros registros que dependem dele."},
    // Values a column does not take. PostgreSQL's types refuse them; on SQLite the CHECK named
    // after the column's declaration ("CEP VARCHAR(9)", "PESO1 NUMBER(12,3) range") does, and
    // both give the same message.
    {25,
     R"re(value too long for type character varying\((\d+)\)|CHECK constraint failed: \w+ VARCHAR\((\d+)\))re",
     "Texto longo demais para o campo: cabem no máximo %1 caracteres."},
    {26,
     R"re(integer out of range|numeric field overflow|CHECK constraint failed: \w+ (INTEGER|NUMBER\S*) range)re",
     "Número grande demais para o campo."},
    {27, R"re(CHECK constraint failed: \w+ (INTEGER|NUMBER)|datatype mismatch)re", kInvalidNumber},
    {28, R"re(CHECK constraint failed: \w+ (DATE|TIMESTAMP))re", kInvalidDate},
    {30,
     R"re(NOT NULL constraint failed: ([\w.]+)|ORA-01400: [^(]*\(([^)]+)\)|null value in column "([^"]+)")re",
     "Campo obrigatório não preenchido: %1."},
    {31, R"re(ORA-02290|CHECK constraint failed|violates check constraint)re",
     "Valor inválido: o dado informado não atende às regras do cadastro."},

    // Objects the database lacks.
    {40, R"re(no such table: ([\w.]+)|relation "([^"]+)" does not exist)re",
     "Tabela ou visão inexistente no banco de dados: %1."},
    {41, R"re(ORA-00942)re", "Tabela ou visão inexistente no banco de dados."},
    {42,
     R"re(no such column: ([\w.]+)|ORA-00904: "?([^":]+)"?: invalid identifier|column "([^"]+)" does not exist)re",
     "Coluna inexistente no banco de dados: %1."},
    {43, R"re(no such function: ([\w.]+)|ORA-06550|function \S+ does not exist)re",
     "Rotina inexistente ou inválida no banco de dados."},

    // The database file and the files the module writes (report PDFs, spreadsheets).
    {44, R"re(database file not found: (.+))re",
     "O arquivo do banco de dados não foi encontrado (%1). Ele pode ter sido movido, renomeado "
     "ou apagado; avise o responsável pelo sistema."},
    {45, R"re(cannot write (.+): disk full)re",
     "Não há espaço livre no disco para gravar o arquivo %1. Libere espaço ou escolha outro "
     "local e tente novamente."},
    {46, R"re(cannot write (.+): read-only file system)re",
     "O local escolhido só permite leitura (por exemplo, um pen drive protegido ou uma pasta de "
     "rede somente leitura); o arquivo %1 não foi gravado. Escolha outro local."},
    {47, R"re(cannot write (.+): permission denied)re",
     "Sem permissão para gravar o arquivo %1. Escolha outra pasta ou peça acesso ao responsável "
     "pela rede."},
    {48, R"re(cannot write (.+): the folder does not exist)re",
     "A pasta onde o arquivo %1 seria gravado não existe. Escolha outro local."},
    {49, R"re(cannot write (.+): )re",
     "Não foi possível gravar o arquivo %1. Verifique o local escolhido e tente novamente."},
    // Added after the rows up to 56 were shipped; no other row matches its text.
    {57, R"re(cannot write an output without a file name)re",
     "Não foi informado o arquivo a gravar. Informe o caminho do arquivo e tente novamente."},

    // The connection and the database as a whole.
    {50,
     R"re(ORA-03113|ORA-03114|ORA-03135|ORA-12541|ORA-12170|unable to open database file|disk I/O error)re",
     kConnectionLost},
    {51,
     R"re(ORA-00054|ORA-00060|database is locked|database table is locked|could not obtain lock|lock not available|deadlock detected|canceling statement due to lock timeout)re",
     "O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente novamente."},
    {52, R"re(readonly database|read-only|ORA-16000)re",
     "O banco de dados está aberto somente para leitura; a alteração não foi gravada."},
    {53, R"re(database disk image is malformed|file is not a database)re",
     "O arquivo do banco de dados está danificado ou não é um banco de dados."},
    {54, R"re(database or disk is full|No space left on device|could not extend file|ORA-01653)re",
     "O disco do banco de dados está cheio; a alteração não foi gravada. Avise o responsável "
     "pelo sistema."},

    {55,
     R"re(server closed the connection unexpectedly|no connection to the server|could not connect to server|connection to server .* failed|terminating connection)re",
     kConnectionLost},
    {56, R"re(could not (send|receive) data (to|from) server|SSL connection has been closed)re",
     kConnectionLost},

    // Log-on, role and rights.
    {60, R"re(ORA-01979|invalid password for role)re",
     "Senha inválida para habilitar o papel do banco de dados."},
    {61, R"re(ORA-01017|password authentication failed)re",
     "Usuário ou senha inválidos; acesso ao banco de dados negado."},
    {62, R"re(ORA-01031|not authorized|permission denied for|access permission denied)re",
     "Você não tem permissão para esta operação no banco de dados. Peça acesso ao responsável "
     "pelo sistema."},
    {63, R"re(ORA-01919|role \S+ does not exist)re",
     "O papel do banco de dados não existe; avise o responsável pelo sistema."},

    // Values typed or read.
    {70,
     R"re(ORA-01722|invalid number|is not a valid (number|integer)|invalid input syntax for type (numeric|integer|bigint|double precision))re",
     kInvalidNumber},
    {71,
     R"re(ORA-01843|ORA-01861|ORA-01858|ORA-01847|ORA-01839|not a valid date|invalid date|invalid input syntax for type (date|timestamp)|date/time field value out of range)re",
     kInvalidDate},
    {72, R"re(ORA-00900|ORA-00933|ORA-00936|syntax error)re", "Erro de sintaxe no comando SQL."},
    {73, R"re(datatype mismatch|ORA-00932)re", "Tipo de dado incompatível."},
};

using Rows = QList<std::pair<QString, QString>>; // PADRAO, MENSAGEM in trial order

// The table's rows, read without waiting for another connection's lock: the failure being
// translated has often waited for that lock already, and the user would wait twice.
Rows tableRows(sqlite3 *db)
{
    int busyTimeoutMs = 0;
    {
        Statement timeout(db, "PRAGMA busy_timeout");
        if (timeout.step())
            busyTimeoutMs = int(timeout.columnInt(0));
    }
    struct RestoreTimeout
    {
        sqlite3 *db;
        int ms;
        ~RestoreTimeout() { sqlite3_busy_timeout(db, ms); }
    } restore{db, busyTimeoutMs};
    sqlite3_busy_timeout(db, 0);

    Rows rows;
    Statement select(db, "SELECT PADRAO, MENSAGEM FROM ZORVA__MENSAGEM_ERRO ORDER BY ID");
    while (select.step())
        rows.append({select.columnText(0), select.columnText(1)});
    return rows;
}

Rows builtInRows()
{
    Rows rows;
    for (const MessageRow &row : kMessageRows)
        rows.append({QString::fromUtf8(row.pattern), QString::fromUtf8(row.message)});
    return rows;
}

// A readable default: the text without secrets, its error-code prefix and surrounding blanks.
QString defaultMessage(const QString &safe)
{
    static const QRegularExpression codePrefix(QStringLiteral(R"(^\s*[A-Z]{2,4}-\d{4,5}:\s*)"));
    QString text = safe.trimmed();
    text.remove(codePrefix);
    if (text.isEmpty())
        return QStringLiteral("Erro no banco de dados.");
    return QStringLiteral("Erro no banco de dados: %1").arg(text);
}

// The translation of the first matching row; null when none matches.
QString translation(const Rows &rows, const QString &safe)
{
    for (const auto &[padrao, mensagem] : rows) {
        const QRegularExpression pattern(padrao, QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(safe);
        if (!pattern.isValid() || !match.hasMatch())
            continue;
        QString detail; // the first group that took part in the match
        for (int group = 1; group <= pattern.captureCount() && detail.isEmpty(); ++group)
            detail = match.captured(group);
        return QString(mensagem).replace(QStringLiteral("%1"), detail);
    }
    return {};
}

} // namespace

std::span<const MessageRow> shippedMessageRows()
{
    return kMessageRows;
}

void insertMessageRows(sqlite3 *db)
{
    Statement insert(db, "INSERT OR IGNORE INTO ZORVA__MENSAGEM_ERRO (ID, PADRAO, MENSAGEM)"
                         " VALUES (?1, ?2, ?3)");
    for (const MessageRow &row : kMessageRows)
        insert.bind(1, row.id)
            .bind(2, QString::fromUtf8(row.pattern))
            .bind(3, QString::fromUtf8(row.message))
            .execute();
}

QString errorMessage(sqlite3 *db, const QString &raw)
{
    const QString safe = withoutSecrets(raw);
    Rows rows;
    try {
        rows = tableRows(db);
    } catch (const std::exception &) {
        // Translating a failure must not fail in turn; a locked database is itself among the
        // failures to translate.
        rows = builtInRows();
    }
    const QString message = translation(rows, safe);
    return message.isNull() ? defaultMessage(safe) : message;
}

} // namespace server
