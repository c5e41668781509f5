// The server routines: C++ functions registered on every SQLite connection. Each connection
// (database session) has its own state, shared by its routines and freed with the connection.
#include "ErrorMessages.h"
#include "Password.h"
#include "Schema.h"
#include "SearchText.h"
#include "Server.h"
#include "Sqlite.h"
#include "postgres/Postgres.h"

#include "dbe/Session.h"
#include "dbe/sqlite/SqliteExtension.h"

#include <QMap>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

namespace server {
namespace {

using dbe::sqlite::resultError;
using dbe::sqlite::resultText;
using dbe::sqlite::textArgument;

struct SessionState
{
    QString user;                         // USER NAME of the connection, upper case
    std::optional<qint64> company;        // ZORVA.PKG_ZORVA.SET_EMPRESA
    QStringList enabledRoles;             // SYS.SET_ROLE
    QMap<QString, QString> nlsParameters; // ZORVA.SET_NLS_PARAMETERS
};

// Formats a session starts with: those the dates and numbers are stored in.
QMap<QString, QString> defaultNlsParameters()
{
    return {{QStringLiteral("NLS_DATE_FORMAT"), QStringLiteral("YYYY-MM-DD HH24:MI:SS")},
            {QStringLiteral("NLS_NUMERIC_CHARACTERS"), QStringLiteral(".,")},
            {QStringLiteral("NLS_LANGUAGE"), QStringLiteral("AMERICAN")},
            {QStringLiteral("NLS_TERRITORY"), QStringLiteral("AMERICA")}};
}

// The application's formats: Brazilian dates and decimal comma.
QMap<QString, QString> applicationNlsParameters()
{
    return {{QStringLiteral("NLS_DATE_FORMAT"), QStringLiteral("DD/MM/YYYY")},
            {QStringLiteral("NLS_NUMERIC_CHARACTERS"), QStringLiteral(",.")},
            {QStringLiteral("NLS_LANGUAGE"), QStringLiteral("BRAZILIAN PORTUGUESE")},
            {QStringLiteral("NLS_TERRITORY"), QStringLiteral("BRAZIL")}};
}

SessionState &state(sqlite3_context *context)
{
    return **static_cast<std::shared_ptr<SessionState> *>(sqlite3_user_data(context));
}

// Runs `body`, turning an exception into the routine's error.
template <typename Body> void guarded(sqlite3_context *context, Body body)
{
    try {
        body();
    } catch (const std::exception &e) {
        resultError(context, QString::fromUtf8(e.what()));
    }
}

// A company code: a whole number, given as integer, float or numeric text; NULL clears.
std::optional<qint64> companyCode(sqlite3_value *value, bool *valid)
{
    *valid = true;
    switch (sqlite3_value_numeric_type(value)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value);
    case SQLITE_FLOAT: {
        // A whole number that a 64-bit integer holds; anything else (1.5, 1e300, infinity) is
        // not a company code. The bounds are exact doubles: -2^63 and 2^63.
        const double code = sqlite3_value_double(value);
        if (code >= -9223372036854775808.0 && code < 9223372036854775808.0 &&
            code == std::trunc(code))
            return qint64(code);
        break;
    }
    default:
        break;
    }
    *valid = false;
    return std::nullopt;
}

void setEmpresa(sqlite3_context *context, int, sqlite3_value **argv)
{
    bool valid = false;
    const std::optional<qint64> code = companyCode(argv[0], &valid);
    if (!valid)
        return resultError(context, QStringLiteral("ORA-01722: invalid number: company code '%1'")
                                        .arg(textArgument(argv[0])));
    state(context).company = code;
    sqlite3_result_null(context);
}

void getEmpresa(sqlite3_context *context, int, sqlite3_value **)
{
    const std::optional<qint64> &company = state(context).company;
    if (company)
        sqlite3_result_int64(context, *company);
    else
        sqlite3_result_null(context);
}

void permissaoEmpresa(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        bool valid = false;
        const std::optional<qint64> code = companyCode(argv[0], &valid);
        if (!code)
            return sqlite3_result_int(context, 0);
        Statement permission(sqlite3_context_db_handle(context),
                             "SELECT 1 FROM ZORVA__PERMISSAO_EMPRESA"
                             " WHERE USUARIO = ?1 AND CODIGO_EMPRESA = ?2");
        permission.bind(1, state(context).user).bind(2, *code);
        sqlite3_result_int(context, permission.step() ? 1 : 0);
    });
}

void mensagemErro(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(context);
    guarded(context, [&] {
        resultText(context,
                   errorMessage(sqlite3_context_db_handle(context), textArgument(argv[0])));
    });
}

// ZORVA.SEM_ACENTO(x): the text without its accents (server::withoutAccents), NULL for NULL. A
// value that is no text is read as text, as Upper reads it. A text of ASCII characters alone
// (most names) comes back as it is, without being converted.
void semAcento(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return sqlite3_result_null(context);
    const auto *bytes = sqlite3_value_text(value);
    const int size = sqlite3_value_bytes(value);
    if (!bytes)
        return sqlite3_result_error_nomem(context);
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = bytes[i] < 0x80;
    if (ascii)
        return sqlite3_result_text(context, reinterpret_cast<const char *>(bytes), size,
                                   SQLITE_TRANSIENT);
    guarded(context, [&] { resultText(context, withoutAccents(textArgument(value))); });
}

void gravaInconsistencia(sqlite3_context *context, int, sqlite3_value **)
{
    guarded(context, [&] {
        execSql(sqlite3_context_db_handle(context),
                "INSERT INTO main.ZORVA_FIS__INCONSISTENCIA_CONTABILIZACAO"
                " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)"
                " SELECT CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO"
                " FROM temp.ZORVA_FIS__INCONSISTENCIA_PENDENTE ORDER BY rowid");
        sqlite3_result_null(context);
    });
}

void zeraInconsistencia(sqlite3_context *context, int, sqlite3_value **)
{
    guarded(context, [&] {
        execSql(sqlite3_context_db_handle(context),
                "DELETE FROM temp.ZORVA_FIS__INCONSISTENCIA_PENDENTE");
        sqlite3_result_null(context);
    });
}

void setNlsParameters(sqlite3_context *context, int, sqlite3_value **)
{
    state(context).nlsParameters = applicationNlsParameters();
    sqlite3_result_null(context);
}

void nlsParameter(sqlite3_context *context, int, sqlite3_value **argv)
{
    const QString name = textArgument(argv[0]).trimmed().toUpper();
    const auto &parameters = state(context).nlsParameters;
    if (parameters.contains(name))
        resultText(context, parameters.value(name));
    else
        sqlite3_result_null(context);
}

// Enables a role when the password matches its stored hash. The password is never echoed.
void setRole(sqlite3_context *context, int, sqlite3_value **argv)
{
    guarded(context, [&] {
        const QString role = textArgument(argv[0]).trimmed().toUpper();
        Statement stored(sqlite3_context_db_handle(context),
                         "SELECT SAL, HASH_SENHA, ITERACOES FROM ZORVA__PAPEL WHERE NOME = ?1");
        stored.bind(1, role);
        if (!stored.step())
            return resultError(context,
                               QStringLiteral("ORA-01919: role '%1' does not exist").arg(role));
        if (stored.columnIsNull(1))
            return resultError(
                context, QStringLiteral("ORA-01979: invalid password for role %1: the role has "
                                        "no password (set %2 and run init-db)")
                             .arg(role, QString::fromLatin1(kRolePasswordVariable)));
        const QByteArray given = textArgument(argv[1]).toUtf8();
        if (!password::matches(given, stored.columnBlob(0), int(stored.columnInt(2)),
                               stored.columnBlob(1)))
            return resultError(context,
                               QStringLiteral("ORA-01979: invalid password for role %1").arg(role));
        SessionState &session = state(context);
        if (!session.enabledRoles.contains(role))
            session.enabledRoles << role;
        sqlite3_result_null(context);
    });
}

struct Routine
{
    const char *name;
    int arguments;
    dbe::sqlite::RoutineFunction function;
    bool deterministic = false; // depends on its arguments alone, not on the session
};

const Routine kRoutines[] = {
    {"ZORVA.PKG_ZORVA.SET_EMPRESA", 1, setEmpresa},
    {"ZORVA.PKG_ZORVA.GET_EMPRESA", 0, getEmpresa},
    {"ZORVA.PERMISSAO_EMPRESA", 1, permissaoEmpresa},
    {"ZORVA.PKG_ERRO.MENSAGEM_ERRO", 1, mensagemErro},
    {"ZORVA.SEM_ACENTO", 1, semAcento, true},
    {"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", 0, gravaInconsistencia},
    {"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", 0, zeraInconsistencia},
    {"ZORVA.SET_NLS_PARAMETERS", 0, setNlsParameters},
    {"ZORVA.NLS_PARAMETER", 1, nlsParameter},
    {"SYS.SET_ROLE", 2, setRole},
};

void releaseState(void *p)
{
    delete static_cast<std::shared_ptr<SessionState> *>(p);
}

} // namespace

void registerRoutines(sqlite3 *db, const QStringList &params)
{
    QString file = dbe::paramValue(params, QStringLiteral("SERVER NAME")).trimmed();
    if (file.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        file = file.mid(7);
    refuseNewerSchema(db, file);
    execSql(db, schema::kSession);
    auto session = std::make_shared<SessionState>();
    session->user = dbe::paramValue(params, QStringLiteral("USER NAME")).trimmed().toUpper();
    session->nlsParameters = defaultNlsParameters();
    // Each registration holds its own reference, released when SQLite drops the function.
    for (const Routine &routine : kRoutines)
        dbe::sqlite::createRoutine(db, QString::fromLatin1(routine.name), routine.arguments,
                                   routine.function, new std::shared_ptr<SessionState>(session),
                                   releaseState, routine.deterministic);
}

void registerRoutines()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *name : schema::kSchemas)
            dbe::sqlite::registerSchema(QString::fromLatin1(name));
        // Texts sort as a Brazilian reads them; on PostgreSQL the columns' collation does it.
        dbe::sqlite::setTextOrder(QLatin1String(schema::kTextOrder));
        QStringList routines;
        for (const Routine &routine : kRoutines)
            routines << QString::fromLatin1(routine.name);
        postgres::registerWithDriver(routines);
        dbe::sqlite::addConnectionHook(
            [](sqlite3 *db, const QStringList &params) { registerRoutines(db, params); });
    });
}

} // namespace server
