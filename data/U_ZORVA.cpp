#include "data/U_ZORVA.h"

#include "data/DataModule_Library.h"
#include "platform/dbe/Error.h"
#include "platform/dbe/Query.h"

namespace {

// A query on the module's connection, as every session fact uses it.
struct FactQuery : dbe::Query
{
    explicit FactQuery(const QStringList &sql)
    {
        setDatabaseName(QLatin1String(TDataModule_Library::Alias));
        setSql(sql);
    }
};

// Only a-z become capitals: accented letters keep their case whatever the locale.
QString upperAsciiLetters(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

} // namespace

QString GetNomeEmpresa(double codigo_empresa)
{
    if (!(codigo_empresa > 0))
        return QStringLiteral("<Todas>");
    FactQuery query({QStringLiteral("SELECT RAZAO_SOCIAL NOME FROM ZORVA_FIS.EMPRESA"),
                     QStringLiteral(" WHERE Codigo_Empresa = :empresa")});
    query.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    query.open();
    if (query.isEmpty())
        return QString();
    return upperAsciiLetters(query.fieldByName(QStringLiteral("NOME")).asString());
}

namespace {

// The logo a statement selects, read from its bitmap file; see GetLogotipoEmpresa.
std::unique_ptr<report::Picture> logoOf(FactQuery &query)
{
    // A report asks for the logo on every page: the file read last and its picture are kept, so
    // the same file is decoded once. The whole file is compared, never a digest of it.
    static QByteArray lastFile;
    static report::Picture lastPicture;
    try {
        query.open();
        if (query.isEmpty())
            return nullptr;
        const dbe::Field logo = query.fieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return nullptr;
        const QByteArray file = logo.asBlob();
        if (lastPicture.isNull() || file != lastFile) {
            lastPicture = report::Picture::fromBmp(file);
            lastFile = lastPicture.isNull() ? QByteArray() : file;
        }
        if (lastPicture.isNull())
            return nullptr;
        return std::make_unique<report::Picture>(lastPicture);
    } catch (const dbe::ConnectionLost &) {
        throw; // not "no logo": the report must not go on in a session that is gone
    } catch (...) {
        return nullptr; // no logo, whatever else the reason
    }
}

} // namespace

std::unique_ptr<report::Picture> GetLogotipoEmpresa()
{
    FactQuery query({QStringLiteral("SELECT LOGOTIPO FROM ZORVA_FIS.EMPRESA"),
                     QStringLiteral(" WHERE CODIGO_EMPRESA = ZORVA.PKG_ZORVA.GET_EMPRESA")});
    return logoOf(query);
}

std::unique_ptr<report::Picture> GetLogotipoEmpresa(double codigo_empresa)
{
    FactQuery query({QStringLiteral("SELECT LOGOTIPO FROM ZORVA_FIS.EMPRESA"),
                     QStringLiteral(" WHERE CODIGO_EMPRESA = :empresa")});
    query.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    return logoOf(query);
}

QString GetUsuarioBanco()
{
    FactQuery query({QStringLiteral("SELECT user \"USER\" FROM dual")});
    query.open();
    return query.fieldByName(QStringLiteral("USER")).asString();
}

QString GetMensagemErro(const QString &raw)
{
    FactQuery query({QStringLiteral("select ZORVA.PKG_ERRO.MENSAGEM_ERRO(:1) mensagem from dual")});
    query.paramByName(QStringLiteral("1")).setAsString(raw);
    query.open();
    const dbe::Field mensagem = query.fieldByName(QStringLiteral("mensagem"));
    return mensagem.isNull() ? QString() : mensagem.asString();
}

int GetEmpresaAtual()
{
    FactQuery query({QStringLiteral("SELECT ZORVA.PKG_ZORVA.Get_Empresa EMPRESA FROM dual")});
    query.open();
    return int(query.fieldByName(QStringLiteral("EMPRESA")).asInteger());
}

QDateTime GetDataHoraServidor()
{
    FactQuery query({QStringLiteral("SELECT SYSDATE Data FROM DUAL")});
    query.open();
    QDateTime now = query.fieldByName(QStringLiteral("Data")).asDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

QString GetParametrosSessao()
{
    FactQuery query({QStringLiteral("select * from ZORVA.ZORVA_SESSION"),
                     QStringLiteral("where name like '*BDE*%'"),
                     QStringLiteral("order by n_value")});
    query.setDatabaseName(QStringLiteral("data_base"));
    query.open();
    QString text;
    for (query.first(); !query.eof(); query.next()) {
        const QString name =
            query.fieldByName(QStringLiteral("NAME")).asString().remove(QStringLiteral("*BDE*"));
        const dbe::Field value = query.fieldByName(QStringLiteral("C_VALUE"));
        text += name + QLatin1Char('=') + (value.isNull() ? QString() : value.asString()) +
                QStringLiteral("\r\n");
    }
    query.setSql(QStringList{QStringLiteral("delete ZORVA.ZORVA_SESSION"),
                             QStringLiteral("where name like '*BDE*%'")});
    query.exec();
    return text;
}
