// The document details of the origin map's PDF: the report's title, the database user as
// author and the system's name, as the footer prints it, as creator.
#include "OriginMapFixture.h"

#include "platform/report/PdfDevice.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace fixture;

TEST(OriginMapPdf, DocumentDetailsNameTheReportItsUserAndTheSystem)
{
    Database db;
    db.addLot({.numero = 1, .carcacas = {{Boi}}});
    origin_map::OriginMapRun run;
    run.openQueries(defaultChoice());
    const QString file = QFileInfo(db.path()).dir().filePath(QStringLiteral("details.pdf"));
    report::PdfDevice::write(run.ppRelatorio(), file);

    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(pdfinfo.waitForFinished(60000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    EXPECT_TRUE(info.contains(QStringLiteral(
        "Title:           MAPA DEMONSTRATIVO DE PROCEDÊNCIA COM PESO MORTO DE BOVINOS\n")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Author:          ZORVA\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Creator:         QUORIMEL Software\n")))
        << info.toStdString();
}
