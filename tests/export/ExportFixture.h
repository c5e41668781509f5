#pragma once

// What the export tests share: a small SQLite file with a column of every field type, reached
// through the alias "Data_Base"; a report of one label; the report form template on which the
// export routines run, with scripted dialog services; and LibreOffice run headless to read
// files back as CSV.

#include "dbe/DbeFixture.h"
#include "forms/TF_Print_Form5.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Query.h"
#include "platform/report/Components.h"
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScriptedServices.h"
#include "server/Server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace exporttest {

// Messages of the routines, as the user reads them.
inline const QString kViewQuestion =
    QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
inline const QString kSpreadsheetFailed =
    QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                   "Office ou OpenOffice.");
inline const QString kOverwriteQuestion =
    QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
inline const QString kExported = QStringLiteral("Relatório exportado com sucesso");
inline const QString kCannotOpen =
    QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se "
                   "algum destes softwares estão instalado!");

// A column per field type: REAL float, INTEGER integer, DATE and TIMESTAMP date-times,
// VARCHAR text, TEXT memo, BLOB binary. Row 1 holds values, row 2 nulls, row 3 what does not
// fit: a text in the float column, control characters, a memo longer than a cell holds.
inline const char *kSchema = R"(
CREATE TABLE LINHAS (ORDEM INTEGER, PESO REAL, CABECAS INTEGER, DIA DATE, MOMENTO TIMESTAMP,
                     NOME VARCHAR(60), OBS TEXT, FOTO BLOB);
INSERT INTO LINHAS VALUES (1, 1234.5, 42, '2026-03-10 00:00:00', '2026-03-10 08:30:00',
                           'Goiânia - GO', 'obs', x'424D');
INSERT INTO LINHAS VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO LINHAS VALUES (3, 'abc', 7, '1850-05-06 00:00:00', '2026-03-11 23:59:59',
                           'a' || char(1) || 'b', printf('%.40000c', 'm'), NULL);
CREATE TABLE TEXTOS (ORDEM INTEGER, T VARCHAR(20));
INSERT INTO TEXTOS VALUES (1, '12,5'), (2, '10/03/2026'), (3, '12.5'), (4, 'abc'), (5, '007'),
                          (6, NULL);
)";

using dbetest::runSql;

inline QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sheet 1 of each file as CSV (UTF-8, cells as shown), converted by LibreOffice headless in one
// run, with a profile of its own so parallel runs do not collide. Keyed by the file's name.
inline QMap<QString, QString> asCsv(const QStringList &files)
{
    QTemporaryDir work;
    // Copies with names of their own: the program names each output after its input.
    QStringList inputs;
    for (int i = 0; i < files.size(); ++i) {
        inputs << work.filePath(QStringLiteral("%1.%2").arg(i).arg(QFileInfo(files[i]).suffix()));
        QFile::copy(files[i], inputs.last());
    }
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    office.setProcessEnvironment(env);
    office.start(
        QStringLiteral("soffice"),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                    QStringLiteral("-env:UserInstallation=") +
                        QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                    QStringLiteral("--convert-to"),
                    QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                    QStringLiteral("--outdir"), work.filePath(QStringLiteral("csv"))} +
            inputs);
    office.waitForFinished(300000);
    QMap<QString, QString> result;
    for (int i = 0; i < files.size(); ++i)
        result.insert(
            QFileInfo(files[i]).fileName(),
            QString::fromUtf8(readAll(work.filePath(QStringLiteral("csv/%1.csv").arg(i)))));
    return result;
}

class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server's routines, so a failure's cause is told in the clerk's words.
        server::registerRoutines();
        ASSERT_TRUE(dir.isValid());
        dbPath = dir.filePath(QStringLiteral("data.db"));
        runSql(dbPath, kSchema);
        database.setDatabaseName(QStringLiteral("Data_Base"));
        database.setParams(
            {QStringLiteral("SERVER NAME=") + dbPath, QStringLiteral("USER NAME=tester")});
        database.open();
        out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);

        report.title().height = 20;
        auto &label = report.title().add<report::Label>(QRectF(10, 5, 120, 8));
        label.caption = QStringLiteral("Relatório de teste");
        report.pipeline = &pipeline;

        form = TF_Print_Form5::create<TF_Print_Form5>(app, nullptr);
    }
    void TearDown() override { delete form; }

    // An open query on the alias.
    std::unique_ptr<dbe::Query> open(const QString &sql)
    {
        auto query = std::make_unique<dbe::Query>();
        query->setDatabaseName(QStringLiteral("Data_Base"));
        query->setSql(sql);
        query->open();
        return query;
    }
    std::unique_ptr<dbe::Query> lines()
    {
        return open(QStringLiteral("SELECT PESO, CABECAS, DIA, MOMENTO, NOME, OBS, FOTO FROM "
                                   "LINHAS ORDER BY ORDEM"));
    }
    QString path(const QString &name) const { return QDir(out).filePath(name); }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : services.messages())
            texts << m.text;
        return texts;
    }

    QTemporaryDir dir;
    QString dbPath;
    QString out;
    dbe::Database database;
    ui::Application app;
    ui::ScriptedServices services;
    report::MemoryPipeline pipeline{{QStringLiteral("X")}, {{1}}};
    report::Report report;
    TF_Print_Form5 *form = nullptr;
};

} // namespace exporttest
