// The report form template's export routines: the spreadsheet route read back with openpyxl,
// its failures and the opening of a saved spreadsheet; the PDF route; the office suite route
// and LibreOffice opening every kind of file the routes write.
#include "ExportFixture.h"
#include "support/Tmpfs.h"
#include "support/XlsxReader.h"

#include "forms/TF_Print_Form5.h"
#include "platform/io/OutputFile.h"

#include <QLocale>
#include <QProcess>

using namespace exporttest;

namespace {

using xlsxtest::readBook;

// Every field type with a value and with null, and values that do not fit their column, as
// cells: numbers and dates typed (0 and the date-time value 0 for null), the rest as text.
TEST_F(ExportTest, SpreadsheetRouteWritesEachFieldByItsType)
{
    auto query = lines();
    query->fieldByName(QStringLiteral("NOME")).setDisplayLabel(QStringLiteral("Proprietário"));
    const QString file = path(QStringLiteral("linhas.xlsx"));
    services.queueAnswer(ui::MessageButton::No);
    form->exportar_excel2(query.get(), file);

    ASSERT_EQ(services.messages().size(), 1);
    EXPECT_EQ(services.messages()[0].title, QStringLiteral(".:: Processo Concluído ::."));
    EXPECT_EQ(services.messages()[0].text, kViewQuestion);
    EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Question);
    EXPECT_TRUE(services.openedDocuments().isEmpty()) << "No opens nothing";
    EXPECT_TRUE(query->eof()) << "the query is left after its last record";

    const xlsxtest::Book book = readBook(file);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(book.sheetNames,
              (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2")}));
    const xlsxtest::Sheet &s = book.sheets[0];
    const QStringList titles = {"PESO", "CABECAS", "DIA", "MOMENTO", "Proprietário", "OBS", "FOTO"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(s.cell(0, c).text(), titles[c]);

    const struct
    {
        int row, column;
        const char *type; // openpyxl's: n number, d date, s text, "" empty
        QVariant value;   // number, ISO date-time or text
        QString format;
    } cells[] = {
        {1, 0, "n", 1234.5, "General"},
        {1, 1, "n", 42, "General"},
        {1, 2, "d", "2026-03-10T00:00:00", "dd/mm/yyyy"},
        {1, 3, "d", "2026-03-10T08:30:00", "dd/mm/yyyy hh:mm:ss"},
        {1, 4, "s", "Goiânia - GO", "General"},
        {1, 5, "s", "obs", "General"},
        {1, 6, "s", "(BLOB)", "General"}, // binary data: the field's text, not its bytes
        // null: 0, 0, the date-time value 0 (read as 0h), empty texts
        {2, 0, "n", 0, "General"},
        {2, 1, "n", 0, "General"},
        {2, 2, "d", "00:00:00", "dd/mm/yyyy"},
        {2, 3, "d", "00:00:00", "dd/mm/yyyy"},
        {2, 4, "", {}, {}},
        {2, 5, "", {}, {}},
        {2, 6, "", {}, {}},
        // a text in the float column keeps its text; a date before 1900 is text
        {3, 0, "s", "abc", "General"},
        {3, 2, "s", "06/05/1850", "General"},
        {3, 4, "s",
         QStringLiteral("a\x01"
                        "b"),
         "General"},
    };
    for (const auto &c : cells) {
        const xlsxtest::Cell cell = s.cell(c.row, c.column);
        const std::string where =
            "row " + std::to_string(c.row) + " column " + std::to_string(c.column);
        EXPECT_EQ(cell.type, QLatin1String(c.type)) << where;
        if (c.value.isValid()) {
            EXPECT_EQ(cell.value.toVariant().toString(), c.value.toString()) << where;
        }
        if (!c.format.isEmpty()) {
            EXPECT_EQ(cell.numberFormat, c.format) << where;
        }
    }
    EXPECT_TRUE(s.cell(1, 1).isInteger());
    const xlsxtest::Cell memo = s.cell(3, 5);
    EXPECT_EQ(memo.text().size(), 32767) << "cut to the cell limit";
    EXPECT_EQ(memo.note, QStringLiteral("Texto cortado em 32.767 caracteres, o máximo de uma "
                                        "célula; o original tinha 40000."));
}

// The writer keeps its workbook between saves of one form: each save refills "Relatório" and
// adds one more empty worksheet. A name ending in .xls still gets an xlsx workbook, and an
// existing file is replaced without a question; an empty query gives the title row only.
TEST_F(ExportTest, SpreadsheetRouteKeepsItsWorkbookBetweenSaves)
{
    auto query = lines();
    const QString first = path(QStringLiteral("a.xlsx"));
    const QString second = path(QStringLiteral("b.xls"));
    writeFile(second, "an older file");
    form->exportar_excel2(query.get(), first);
    auto empty = open(QStringLiteral("SELECT ORDEM, T FROM TEXTOS WHERE ORDEM > 99"));
    form->exportar_excel2(empty.get(), second);

    EXPECT_EQ(messageTexts(), (QStringList{kViewQuestion, kViewQuestion}))
        << "no overwrite question, and the question also after an empty query";
    EXPECT_TRUE(readAll(second).startsWith("PK")) << "an xlsx (zip) file under the .xls name";
    const xlsxtest::Book a = readBook(first);
    const xlsxtest::Book b = readBook(second);
    ASSERT_TRUE(b.error.isEmpty()) << b.error.toStdString();
    EXPECT_EQ(a.sheetNames, (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2")}));
    EXPECT_EQ(b.sheetNames, (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2"),
                                         QStringLiteral("Sheet3")}));
    EXPECT_EQ(b.sheets[0].cells.size(), 2) << "title row only, nothing left of the first save";
    EXPECT_EQ(b.sheets[0].cell(0, 1).text(), QStringLiteral("T"));
    EXPECT_EQ(b.sheets[1].cells.size() + b.sheets[2].cells.size(), 0);
}

// Files of the process open in a folder, as /proc/self/fd names them (deleted ones included).
QStringList openIn(const QString &folder)
{
    QStringList open;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &entry : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString file = QFile::symLinkTarget(descriptors.filePath(entry));
        if (file.startsWith(QDir(folder).canonicalPath() + QLatin1Char('/')))
            open << file;
    }
    return open;
}

// Saves into a pen drive's folder leave nothing of theirs open there, so the drive can be
// unmounted at once: not while the question after the save is asked, nor after it. (Each save
// adds an empty worksheet, and the library kept each empty worksheet's file open: 1, 3, then 6
// deleted files after three saves.)
TEST_F(ExportTest, SpreadsheetRouteLeavesNothingOpenInTheFolder)
{
    auto query = lines();
    QStringList openAtTheQuestion;
    services.setOnMessage(
        [&](const ui::ScriptedServices::Message &) { openAtTheQuestion += openIn(out); });
    for (int save = 1; save <= 3; ++save) {
        form->exportar_excel2(query.get(), path(QStringLiteral("mapa%1.xlsx").arg(save)));
        EXPECT_EQ(openIn(out), QStringList()) << "after save " << save;
    }
    EXPECT_EQ(messageTexts(), QStringList(3, kViewQuestion));
    EXPECT_EQ(openAtTheQuestion, QStringList());
    EXPECT_EQ(readBook(path(QStringLiteral("mapa3.xlsx"))).sheetNames,
              (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2"),
                           QStringLiteral("Sheet3"), QStringLiteral("Sheet4")}));
}

// Every failure of the spreadsheet route ends in its message, with what happened on a line of
// its own in the clerk's words; it writes nothing under the final name and leaves what was there.
TEST_F(ExportTest, SpreadsheetRouteFailuresEndInItsMessageWithTheirCause)
{
    auto query = lines();
    QDir(out).mkdir(QStringLiteral("pasta"));
    Tmpfs small(QStringLiteral("size=64k"));
    Tmpfs readOnly(QStringLiteral("size=64k,ro"));
    const QString missing = path(QStringLiteral("nada/x.xlsx"));
    const QString full = small.path() + QStringLiteral("/x.xlsx");
    const QString locked = readOnly.path() + QStringLiteral("/x.xlsx");
    const struct
    {
        const char *name;
        QString file;
        QString cause;
        bool mounted = true;
    } cases[] = {
        {"empty path", QString(),
         QStringLiteral("Não foi informado o arquivo a gravar. Informe o caminho do arquivo e "
                        "tente novamente.")},
        {"missing folder", missing,
         QStringLiteral("A pasta onde o arquivo %1 seria gravado não existe. Escolha outro local.")
             .arg(missing)},
        {"a folder", path(QStringLiteral("pasta")),
         QStringLiteral("Não foi possível gravar o arquivo %1. Verifique o local escolhido e "
                        "tente novamente.")
             .arg(path(QStringLiteral("pasta")))},
        {"full disk", full,
         QStringLiteral("Não há espaço livre no disco para gravar o arquivo %1. Libere espaço ou "
                        "escolha outro local e tente novamente.")
             .arg(full),
         small.mounted()},
        {"read-only place", locked,
         QStringLiteral("O local escolhido só permite leitura (por exemplo, um pen drive "
                        "protegido ou uma pasta de rede somente leitura); o arquivo %1 não foi "
                        "gravado. Escolha outro local.")
             .arg(locked),
         readOnly.mounted()},
    };
    // Random texts do not compress: the 64 kB disk fills up.
    auto big = open(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                   "n WHERE i < 4000) SELECT i, hex(randomblob(30)) AS H FROM n"));
    for (const auto &c : cases) {
        if (!c.mounted)
            continue; // no tmpfs on this machine
        services.clearRecord();
        form->exportar_excel2(
            QLatin1String(c.name) == QLatin1String("full disk") ? big.get() : query.get(), c.file);
        ASSERT_EQ(services.messages().size(), 1) << c.name;
        EXPECT_EQ(services.messages()[0].text.toStdString(),
                  (kSpreadsheetFailed + QStringLiteral("\r\n") + c.cause).toStdString())
            << c.name;
        EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Information) << c.name;
    }
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("pasta")});
    EXPECT_TRUE(entries(path(QStringLiteral("pasta"))).isEmpty());
    if (small.mounted()) {
        EXPECT_TRUE(entries(small.path()).isEmpty());
        EXPECT_EQ(openIn(small.path()), QStringList()) << "the full disk's room given back";
    }

    // The form stays usable: the next save works.
    services.clearRecord();
    form->exportar_excel2(query.get(), path(QStringLiteral("ok.xlsx")));
    EXPECT_EQ(messageTexts(), QStringList{kViewQuestion});
}

// Yes to "Deseja visualizar a planilha?": the desktop's program for the file, else the office
// suite on the file's address when it has a user interface, else the warning; never the export
// failure message, never nothing. The office suite is one of the test's own: a program
// "soffice" and, for a build with a user interface, a window-system plugin beside it.
TEST_F(ExportTest, ViewingTheSavedSpreadsheetFallsBackToTheOfficeSuiteThenWarns)
{
    auto query = lines();
    const QString file = path(QStringLiteral("ver planilha.xlsx"));
    const QString suite = dir.filePath(QStringLiteral("suite"));
    const QString nogui = dir.filePath(QStringLiteral("nogui"));
    for (const QString &folder : {suite, nogui}) {
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/soffice"), "#!/bin/sh\nexit 1\n");
        QFile::setPermissions(folder + QStringLiteral("/soffice"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeFile(suite + QStringLiteral("/libvclplug_genlo.so"), "");
    writeFile(nogui + QStringLiteral("/libvclplug_svplo.so"), "");
    const QString office = suite + QStringLiteral("/soffice");
    const struct
    {
        const char *name;
        bool desktop, start;
        QString officeFolder; // on PATH; empty: no office suite at all
        int opened, started;
        QString lastMessage;
    } cases[] = {
        {"desktop", true, true, suite, 1, 0, kViewQuestion},
        {"office suite", false, true, suite, 1, 1, kViewQuestion},
        {"neither starts", false, false, suite, 1, 1, kCannotOpen},
        {"no office installed", false, true, dir.path(), 1, 0, kCannotOpen},
        {"office suite without a user interface", false, true, nogui, 1, 0, kCannotOpen},
    };
    const QByteArray path = qgetenv("PATH");
    for (const auto &c : cases) {
        services.clearRecord();
        services.setOpenDocumentResult(c.desktop);
        services.setStartProgramResult(c.start);
        qputenv("PATH", QFile::encodeName(c.officeFolder));
        services.queueAnswer(ui::MessageButton::Yes);
        query->first();
        form->exportar_excel2(query.get(), file);
        qputenv("PATH", path);

        EXPECT_EQ(services.openedDocuments().size(), c.opened) << c.name;
        ASSERT_EQ(services.startedPrograms().size(), c.started) << c.name;
        if (c.started) {
            EXPECT_EQ(services.startedPrograms()[0],
                      (QStringList{office, QStringLiteral("--calc"),
                                   QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}))
                << c.name;
        }
        EXPECT_EQ(services.messages().last().text, c.lastMessage) << c.name;
        if (c.lastMessage == kCannotOpen) {
            EXPECT_EQ(services.messages().last().title, QStringLiteral(".:: Advertência ::."));
            EXPECT_EQ(services.messages().last().icon, ui::MessageIcon::Warning);
        }
        EXPECT_FALSE(messageTexts().contains(kSpreadsheetFailed)) << c.name;
    }
    EXPECT_EQ(services.openedDocuments()[0], file);
}

// The PDF route asks before replacing a file and leaves the report set to its PDF device; a
// failure reaches the caller and writes nothing.
TEST_F(ExportTest, PdfRouteAsksBeforeReplacingAndLetsFailuresThrough)
{
    const QString file = path(QStringLiteral("mapa.pdf"));
    form->exportar_pdf(&report, file);
    EXPECT_EQ(messageTexts(), QStringList{kExported});
    EXPECT_TRUE(readAll(file).startsWith("%PDF-"));
    EXPECT_EQ(report.deviceType, QStringLiteral("PDFFile"));
    EXPECT_EQ(report.outputFileName, file);
    EXPECT_FALSE(report.showPrintDialog);

    writeFile(file, "kept");
    services.clearRecord();
    services.queueAnswer(ui::MessageButton::No);
    form->exportar_pdf(&report, file);
    ASSERT_EQ(services.messages().size(), 1) << "No ends the routine without a message";
    EXPECT_EQ(services.messages()[0].text, kOverwriteQuestion);
    EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Warning);
    EXPECT_EQ(readAll(file), "kept");

    services.clearRecord();
    services.queueAnswer(ui::MessageButton::Yes);
    form->exportar_pdf(&report, file);
    EXPECT_EQ(messageTexts(), (QStringList{kOverwriteQuestion, kExported}));
    EXPECT_TRUE(readAll(file).startsWith("%PDF-"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    text.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput())
                    .contains(QStringLiteral("Relatório de teste")));

    services.clearRecord();
    EXPECT_THROW(form->exportar_pdf(&report, path(QStringLiteral("nada/mapa.pdf"))),
                 io::WriteError);
    EXPECT_TRUE(services.messages().isEmpty()) << "no success message after a failure";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nada"))));
}

// The office suite route: cells typed by how their texts read in the current formats, widths
// grown by titles and values, the format chosen by the name; and LibreOffice opens every file
// the routes write (each converted back to CSV).
TEST_F(ExportTest, OfficeSuiteRouteSavesInTheFormatOfTheNameAndLibreOfficeReadsEveryFile)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    auto texts = open(QStringLiteral("SELECT T, ORDEM FROM TEXTOS ORDER BY ORDEM"));
    const QString typed = path(QStringLiteral("textos.xlsx"));
    form->exportar_excel(texts.get(), typed, 1);
    auto query = lines();
    const QString xls = path(QStringLiteral("linhas.xls"));
    const QString ods = path(QStringLiteral("linhas.ods"));
    const QString xlsx = path(QStringLiteral("linhas.xlsx"));
    form->exportar_excel(query.get(), xls, 0);
    form->exportar_excel(query.get(), ods, 0);
    form->exportar_excel2(query.get(), xlsx);
    QLocale::setDefault(previous);
    EXPECT_EQ(messageTexts(), (QStringList{kExported, kExported, kExported, kViewQuestion}));
    EXPECT_TRUE(readAll(xls).startsWith("\xD0\xCF\x11\xE0")) << "an Excel 97 file";
    EXPECT_TRUE(readAll(ods).contains("application/vnd.oasis.opendocument.spreadsheet"));
    EXPECT_EQ(entries(out),
              (QStringList{QStringLiteral("linhas.ods"), QStringLiteral("linhas.xls"),
                           QStringLiteral("linhas.xlsx"), QStringLiteral("textos.xlsx")}))
        << "no temporary file left beside them";

    const xlsxtest::Book book = readBook(typed);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    const xlsxtest::Sheet &s = book.sheets[0];
    EXPECT_EQ(s.cell(0, 0).text(), QStringLiteral("T"));
    EXPECT_EQ(s.cell(0, 1).type, QString()) << "only the first column was asked for";
    EXPECT_EQ(s.cell(1, 0).number(), 12.5) << "'12,5' reads as a number in pt_BR";
    EXPECT_EQ(s.cell(2, 0).dateTime(), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(s.cell(3, 0).text(), QStringLiteral("12.5")) << "'.' is no decimal point in pt_BR";
    EXPECT_EQ(s.cell(4, 0).text(), QStringLiteral("abc"));
    EXPECT_EQ(s.cell(5, 0).number(), 7);
    EXPECT_EQ(s.cell(6, 0).type, QString());
    EXPECT_NEAR(s.widths.value(QStringLiteral("A")), 20, 1.5)
        << "'10/03/2026' is longer than the default width: 10 + 10";

    const QMap<QString, QString> csv = asCsv({xls, ods, xlsx});
    const QString title = QStringLiteral("PESO,CABECAS,DIA,MOMENTO,NOME,OBS,FOTO\n");
    const QString row1 =
        QStringLiteral("1234.5,42,10/03/2026,10/03/2026 08:30:00,Goiânia - GO,obs,(BLOB)\n");
    for (const QString &name : {QStringLiteral("linhas.xls"), QStringLiteral("linhas.ods")}) {
        EXPECT_TRUE(csv[name].startsWith(title + row1 + QStringLiteral(",,,,,,\n")))
            << name.toStdString() << ": " << csv[name].left(300).toStdString();
    }
    EXPECT_TRUE(csv[QStringLiteral("linhas.xlsx")].startsWith(
        title + row1 + QStringLiteral("0,0,30/12/1899,30/12/1899,,,\nabc,7,06/05/1850,")))
        << csv[QStringLiteral("linhas.xlsx")].left(300).toStdString();
    EXPECT_TRUE(csv[QStringLiteral("linhas.xlsx")].contains(QString(32767, QLatin1Char('m'))));
}

// Without the office suite the route fails with a clear message before writing anything;
// refusing to replace a file ends it silently.
TEST_F(ExportTest, OfficeSuiteRouteWithoutTheProgramOrWhenNotReplacing)
{
    auto query = lines();
    const QString file = path(QStringLiteral("x.xls"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    try {
        form->exportar_excel(query.get(), file, 0);
        ADD_FAILURE() << "no error without the office suite";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("LibreOffice Calc")))
            << e.what();
    }
    qputenv("PATH", path);
    EXPECT_TRUE(entries(out).isEmpty());

    writeFile(file, "kept");
    services.queueAnswer(ui::MessageButton::No);
    form->exportar_excel(query.get(), file, 0);
    EXPECT_EQ(messageTexts(), QStringList{kOverwriteQuestion});
    EXPECT_EQ(readAll(file), "kept");
}

} // namespace
