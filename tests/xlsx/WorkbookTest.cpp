// The xlsx writer, read back with openpyxl: cell types and formats, worksheet names, widths,
// panes and charts; texts and numbers a cell cannot carry as given; the whole file at each
// save; failures that name their cause and leave nothing half-written.
#include "platform/xlsx/Workbook.h"
#include "platform/io/OutputFile.h"
#include "platform/xlsx/PackageCheck.h"
#include "support/Tmpfs.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using xlsx::Workbook;
using xlsxtest::readBook;

// Hidden names are included so that a leftover temporary file starting with a dot is noticed. QDir
// sorts by name, which lets the tests compare against fixed lists.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's number format as a Brazilian desk has it (decimal comma): QApplication sets the
// C library's locale from the environment.
class DeskNumbers
{
public:
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // points to.
    DeskNumbers() : m_previous(setlocale(LC_NUMERIC, nullptr))
    {
        // setlocale returns null and changes nothing when the locale is not installed; active()
        // reports that, so a test does not pass under the wrong number format.
        m_active = setlocale(LC_NUMERIC, "pt_BR.UTF-8") != nullptr;
    }
    ~DeskNumbers() { setlocale(LC_NUMERIC, m_previous.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

TEST(Workbook, CellsKeepTheirTypesFormatsAndPlaces)
{
    // In force through the save as well, where a number printed by the C library would come out as
    // "1234,5" and spoil the XML, which needs a decimal point.
    const DeskNumbers desk;
    ASSERT_TRUE(desk.active()) << "the pt_BR.UTF-8 locale is part of the setup";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
    Workbook book;
    xlsx::Worksheet &sheet = book.addWorksheet(QStringLiteral("Relatório"));
    sheet.writeText(0, 0, QStringLiteral("Procedência"), {.bold = true});
    sheet.writeNumber(1, 0, 1234.5, {.numberFormat = QStringLiteral("#,##0.0")});
    sheet.writeInteger(2, 0, 42);
    // Minus 2 to the 53rd, or -9007199254740992, is at the edge of the range in which a double
    // holds each integer exactly, so it can still be a number cell.
    sheet.writeInteger(3, 0, -(qint64(1) << 53));
    // Midnight is taken as a date without a time and gets dd/mm/yyyy; the next call has a time of
    // day and gets the longer format.
    sheet.writeDateTime(4, 0, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    sheet.writeDateTime(5, 0, QDateTime(QDate(2026, 3, 10), QTime(8, 30, 15)));
    sheet.writeDateSerial(6, 0, 0);
    // Rows and columns count from 0, so this is cell D8, and column 3 is the "D" whose width is
    // checked below.
    sheet.writeText(7, 3, QStringLiteral("far"));
    sheet.setColumnWidth(3, 30);
    // One row and no column are frozen, which the file records as A2, the first cell that scrolls.
    sheet.freezePanes(1, 0);
    // The default name follows the worksheet's position: the second one becomes Sheet2.
    book.addWorksheet(); // default name
    book.save(path);

    const xlsxtest::Book read = readBook(path);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.sheetNames,
              (QStringList{QStringLiteral("Relatório"), QStringLiteral("Sheet2")}));
    const xlsxtest::Sheet &s = read.sheets[0];
    EXPECT_EQ(s.cell(0, 0).text(), QStringLiteral("Procedência"));
    EXPECT_TRUE(s.cell(0, 0).bold);
    EXPECT_EQ(s.cell(1, 0).number(), 1234.5);
    EXPECT_EQ(s.cell(1, 0).numberFormat, QStringLiteral("#,##0.0"));
    EXPECT_TRUE(s.cell(2, 0).isInteger());
    EXPECT_EQ(s.cell(2, 0).number(), 42);
    EXPECT_EQ(s.cell(3, 0).number(), -double(qint64(1) << 53));
    EXPECT_EQ(s.cell(4, 0).type, QStringLiteral("d"));
    EXPECT_EQ(s.cell(4, 0).dateTime(), QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(s.cell(4, 0).numberFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(s.cell(5, 0).dateTime(), QDateTime(QDate(2026, 3, 10), QTime(8, 30, 15)));
    EXPECT_EQ(s.cell(5, 0).numberFormat, QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    EXPECT_EQ(s.cell(6, 0).type, QStringLiteral("d")) << "serial 0 is a date cell";
    EXPECT_EQ(s.cell(6, 0).numberFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(s.cell(6, 0).text(), QStringLiteral("00:00:00")) << "openpyxl reads serial 0 as 0h";
    EXPECT_EQ(s.cell(7, 3).text(), QStringLiteral("far"));
    // Spreadsheet files store a width with some padding added, so the value read back may differ
    // from 30 by up to one.
    EXPECT_NEAR(s.widths.value(QStringLiteral("D")), 30, 1) << "stored with the font's padding";
    EXPECT_EQ(s.freezePanes, QStringLiteral("A2"));
    EXPECT_EQ(read.sheets[1].cells.size(), 0);
}

TEST(Workbook, SerialsFollowTheSpreadsheetCalendar)
{
    // Serials count days from 1 January 1900 as 1, with the time as a fraction, so noon on 10
    // March 2026 is 46091.5. The calendar has a 29 February 1900 that never was, which takes 60
    // and makes 28 February 59 and 1 March 61. A moment before 1900 or an invalid one gives -1.
    const struct
    {
        QDateTime moment;
        double serial;
    } cases[] = {
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 1},
        {QDateTime(QDate(1900, 2, 28), QTime(0, 0)), 59},
        {QDateTime(QDate(1900, 3, 1), QTime(0, 0)), 61}, // after the phantom 29 February
        {QDateTime(QDate(2026, 3, 10), QTime(12, 0)), 46091.5},
        {QDateTime(QDate(1899, 12, 31), QTime(0, 0)), -1}, // no serial
        {QDateTime(), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xlsx::serialOf(c.moment), c.serial) << c.moment.toString().toStdString();
}

// Values a cell cannot hold as given: each becomes a readable cell, and the file opens.
TEST(Workbook, UnfitValuesBecomeReadableCellsAndTheFileStaysSound)
{
    const QString longText(40000, QLatin1Char('a'));
    // The letters and the emoji's two UTF-16 units make kMaxCellText + 1 units. A plain cut at the
    // limit would keep half the emoji, so the expected text drops both halves and is kMaxCellText
    // - 1 long.
    QString emojiAtLimit(xlsx::kMaxCellText - 1, QLatin1Char('b'));
    emojiAtLimit += QStringLiteral("😀"); // a pair of surrogates across the limit
    // Control characters are not allowed in XML 1.0 and have to be written as _xHHHH_ escapes to
    // come back. Text that already looks like such an escape must be escaped itself, or
    // "x_x0041_y" would be read as "xAy".
    const struct
    {
        const char *name;
        QString text;
        QString expected;
        // Whether the cell carries a note about cut text; texts that fit, the one of exactly
        // kMaxCellText among them, must have none.
        bool noted;
    } texts[] = {
        {"control characters", QStringLiteral("a\x01z\x1f\tq\nr"),
         QStringLiteral("a\x01z\x1f\tq\nr"), false},
        {"NUL", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"),
         QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), false},
        {"escape-like text stays literal", QStringLiteral("x_x0041_y"), QStringLiteral("x_x0041_y"),
         false},
        {"non-character", QString(QChar(0xFFFF)), QString(QChar(0xFFFF)), false},
        {"exactly the limit", QString(xlsx::kMaxCellText, QLatin1Char('c')),
         QString(xlsx::kMaxCellText, QLatin1Char('c')), false},
        {"over the limit", longText, longText.left(xlsx::kMaxCellText), true},
        {"character across the limit", emojiAtLimit, emojiAtLimit.left(xlsx::kMaxCellText - 1),
         true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("unfit.xlsx"));
    Workbook book;
    // The %1 becomes the length before the cut, so the text of 40000 letters gets "cut from
    // 40000".
    book.setCutTextNote(QStringLiteral("cut from %1"));
    xlsx::Worksheet &sheet = book.addWorksheet();
    int row = 0;
    // The seven texts fill rows 0 to 6 and leave row at 7, where the infinity goes; the other
    // values follow in rows 8 to 10. The reading loop below advances row the same way, so both
    // must change together.
    for (const auto &t : texts)
        sheet.writeText(row++, 0, t.text);
    sheet.writeNumber(row, 0, INFINITY);
    sheet.writeNumber(row + 1, 0, NAN);
    // One more than 2 to the 53rd has no exact double: as a number it would be rounded to
    // 9007199254740992. It is therefore expected as text with its digits kept.
    sheet.writeInteger(row + 2, 0, (qint64(1) << 53) + 1);
    // A date before 1900 has no serial, so the cell holds the formatted date as text.
    sheet.writeDateTime(row + 3, 0, QDateTime(QDate(1850, 5, 6), QTime(0, 0)));
    book.save(path);

    const xlsxtest::Book read = readBook(path);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    const xlsxtest::Sheet &s = read.sheets[0];
    row = 0;
    for (const auto &t : texts) {
        const xlsxtest::Cell cell = s.cell(row++, 0);
        EXPECT_EQ(cell.text(), t.expected) << t.name;
        EXPECT_EQ(!cell.note.isEmpty(), t.noted) << t.name;
        if (t.noted) {
            EXPECT_EQ(cell.note, QStringLiteral("cut from %1").arg(t.text.size())) << t.name;
        }
    }
    EXPECT_EQ(s.cell(row, 0).text(), QStringLiteral("inf"));
    EXPECT_EQ(s.cell(row + 1, 0).text(), QStringLiteral("nan"));
    EXPECT_EQ(s.cell(row + 2, 0).text(), QStringLiteral("9007199254740993")) << "kept exact";
    EXPECT_EQ(s.cell(row + 3, 0).text(), QStringLiteral("06/05/1850"));
}

TEST(Workbook, BarChartNamesItsRangesOnTheWorksheet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.xlsx"));
    Workbook book;
    xlsx::Worksheet &sheet = book.addWorksheet(QStringLiteral("Por estado"));
    sheet.writeText(0, 0, QStringLiteral("UF"));
    sheet.writeText(0, 1, QStringLiteral("Cabeças"));
    const char *states[] = {"GO", "MT", "TO"};
    for (int i = 0; i < 3; ++i) {
        sheet.writeText(i + 1, 0, QLatin1String(states[i]));
        // Gives 10, 20 and 30 in rows 1 to 3, below the headings in row 0.
        sheet.writeInteger(i + 1, 1, 10 * (i + 1));
    }
    sheet.addBarChart({.title = QStringLiteral("Cabeças por UF"),
                       .seriesName = QStringLiteral("Cabeças"),
                       .firstRow = 1,
                       .lastRow = 3,
                       .categoryColumn = 0,
                       .valueColumn = 1,
                       .anchorRow = 1,
                       .anchorColumn = 3});
    // A range that ends before it starts is refused. The count of one chart after reading back
    // shows that the refused call added nothing.
    EXPECT_THROW(sheet.addBarChart({.firstRow = 2, .lastRow = 1}), std::invalid_argument);
    book.save(path);

    const xlsxtest::Book read = readBook(path);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.charts.size(), 1);
    EXPECT_EQ(read.charts[0].kind, QStringLiteral("bar"));
    EXPECT_EQ(read.charts[0].title, QStringLiteral("Cabeças por UF"));
    // Rows 1 to 3 counted from 0 are rows 2 to 4 in the file. The worksheet name is quoted because
    // it contains a space.
    EXPECT_EQ(read.charts[0].categories, QStringList{QStringLiteral("'Por estado'!$A$2:$A$4")});
    EXPECT_EQ(read.charts[0].values, QStringList{QStringLiteral("'Por estado'!$B$2:$B$4")});
}

TEST(Workbook, WorksheetNamesAreCheckedAndDefaultNamesNeverClash)
{
    Workbook book;
    // Takes the name that the second worksheet would get by default.
    book.addWorksheet(QStringLiteral("Sheet2"));
    EXPECT_EQ(book.addWorksheet().name(), QStringLiteral("Sheet3")) << "Sheet2 is taken";
    // The empty entry stands for "?", as the call below replaces it. The name of 32 letters is one
    // over the limit of 31, and "sheet2" clashes with Sheet2 because names are compared without
    // regard to case.
    for (const QString &bad :
         {QString(), QStringLiteral("a/b"), QStringLiteral("[x]"), QStringLiteral("'q"),
          QString(32, QLatin1Char('n')), QStringLiteral("sheet2")}) {
        EXPECT_THROW(book.addWorksheet(bad.isEmpty() ? QStringLiteral("?") : bad),
                     std::invalid_argument)
            << bad.toStdString();
    }
    EXPECT_EQ(book.worksheetCount(), 2) << "a refused name adds no worksheet";
    // Renaming follows the same rule as adding: SHEET3 differs from the other worksheet's name in
    // case alone.
    EXPECT_THROW(book.worksheet(0).setName(QStringLiteral("SHEET3")), std::invalid_argument);
    // Indexes start at 0, so kMaxRows is itself the first row outside the worksheet, and likewise
    // kMaxColumns for columns.
    EXPECT_THROW(book.worksheet(0).writeText(xlsx::kMaxRows, 0, QStringLiteral("x")),
                 std::out_of_range);
    EXPECT_THROW(book.worksheet(0).writeText(0, xlsx::kMaxColumns, QStringLiteral("x")),
                 std::out_of_range);
}

// The workbook lives on between saves; each save writes all of it, so cells cleared or
// added since the last save show in the next file.
TEST(Workbook, EachSaveWritesTheWholeWorkbookAsItStands)
{
    QTemporaryDir dir;
    Workbook book;
    xlsx::Worksheet &first = book.addWorksheet();
    first.writeText(0, 0, QStringLiteral("one"));
    first.writeText(5, 5, QStringLiteral("gone later"));
    // Sets the name that save() without an argument uses; the later save names its own file and
    // leaves a.xlsx alone.
    book.setFileName(dir.filePath(QStringLiteral("a.xlsx")));
    book.save();
    // Drops the cells but keeps the worksheet, so (5, 5) must be absent from the second file and
    // one cell is left.
    first.clearCells();
    first.writeText(0, 0, QStringLiteral("two"));
    book.addWorksheet();
    book.save(dir.filePath(QStringLiteral("b.xlsx")));

    const xlsxtest::Book a = readBook(dir.filePath(QStringLiteral("a.xlsx")));
    const xlsxtest::Book b = readBook(dir.filePath(QStringLiteral("b.xlsx")));
    EXPECT_EQ(a.sheetNames, QStringList{QStringLiteral("Sheet1")});
    EXPECT_EQ(a.sheets[0].cell(5, 5).text(), QStringLiteral("gone later"));
    EXPECT_EQ(b.sheetNames, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
    EXPECT_EQ(b.sheets[0].cell(0, 0).text(), QStringLiteral("two"));
    EXPECT_EQ(b.sheets[0].cells.size(), 1);
    // Exactly the two workbooks: a temporary file left by either save would show up here.
    EXPECT_EQ(entries(dir.path()),
              (QStringList{QStringLiteral("a.xlsx"), QStringLiteral("b.xlsx")}));
}

// A file that cannot be written names its cause; what stood under the name stays, and no
// temporary file is left behind.
TEST(Workbook, FailedSavesNameTheCauseAndLeaveThePreviousFile)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    Workbook book;
    book.addWorksheet().writeText(0, 0, QStringLiteral("x"));
    const struct
    {
        const char *name;
        QString path;
        const char *cause;
    } cases[] = {
        {"empty path", QString(), "without a file name"},
        {"missing folder", dir.filePath(QStringLiteral("nowhere/a.xlsx")),
         "the folder does not exist"},
        {"a folder", dir.filePath(QStringLiteral("folder")), "it is a folder"},
    };
    for (const auto &c : cases) {
        try {
            // The workbook was never given a file name, so the empty path has nothing to fall back
            // on.
            book.save(c.path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const io::WriteError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.cause))) << c.name << ": " << e.what();
        }
    }
    // Just the folder made at the start: none of the failed saves left a file behind.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("folder")});

    // Large enough for the workbook with one cell and too small for the one with 3000 rows, so the
    // first save sets up the previous file and the second fills the disk.
    Tmpfs small(QStringLiteral("size=96k"));
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString target = small.path() + QStringLiteral("/full.xlsx");
    book.save(target);
    const QByteArray before = readAll(target);
    // Random texts do not compress: far more than the disk holds.
    Workbook big;
    xlsx::Worksheet &sheet = big.addWorksheet();
    quint32 seed = 1;
    for (int r = 0; r < 3000; ++r) {
        QString text;
        for (int k = 0; k < 40; ++k) {
            // A generator with a fixed seed yields the same texts in each run. Unsigned arithmetic
            // wraps at 32 bits by definition, and the upper half is used because the low bits of
            // such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            text += QChar(u'A' + (seed >> 16) % 26);
        }
        sheet.writeText(r, 0, text);
    }
    try {
        big.save(target);
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const io::WriteError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("disk full"))) << e.what();
    }
    EXPECT_EQ(readAll(target), before) << "the previous workbook stays whole";
    EXPECT_EQ(entries(small.path()), QStringList{QStringLiteral("full.xlsx")});

    // Mounted read-only from the start, so the save cannot even create its temporary file.
    Tmpfs readOnly(QStringLiteral("size=64k,ro"));
    // An assertion rather than a skip: the earlier mount worked, so this one is expected to work
    // too.
    ASSERT_TRUE(readOnly.mounted());
    try {
        book.save(readOnly.path() + QStringLiteral("/x.xlsx"));
        ADD_FAILURE() << "a read-only file system went unnoticed";
    } catch (const io::WriteError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("read-only file system"))) << e.what();
    }
}

// Counts the blocks an ordinary user may still take, times the block size, and gives -1 when the
// file system cannot be queried.
qint64 freeBytes(const QString &folder)
{
    struct statvfs fs;
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0
               ? qint64(fs.f_bavail) * qint64(fs.f_frsize)
               : -1;
}

// A worksheet of `rows` rows of texts that do not compress, about 60 bytes a row in the XML.
Workbook &fillWithRows(Workbook &book, int rows)
{
    xlsx::Worksheet &sheet = book.addWorksheet(QStringLiteral("Mapa"));
    quint32 seed = 7;
    for (int r = 0; r < rows; ++r) {
        QString text;
        for (int k = 0; k < 24; ++k) {
            // The same kind of fixed-seed generator as in the test of failed saves: repeatable
            // letters that zip poorly, so the file's size grows with the number of rows.
            seed = seed * 1103515245u + 12345u;
            text += QChar(u'A' + (seed >> 16) % 26);
        }
        sheet.writeText(r, 0, text);
        sheet.writeNumber(r, 1, r * 0.5);
    }
    // Returns the workbook it was given, so a caller can chain save() onto it.
    return book;
}

// The library's temporary files live beside the output, not in the system's temporary folder,
// and a workbook whose parts could not all be written is never saved as if it were whole: a
// save either leaves a complete workbook or fails and keeps the previous file. (With a full
// temporary folder a save once reported success over a workbook with an empty
// [Content_Types].xml.)
TEST(Workbook, AFullDiskNeverLeavesAnIncompleteWorkbook)
{
    Tmpfs fullTemporaries(QStringLiteral("size=64k"));
    Tmpfs tight(QStringLiteral("size=1m"));
    QTemporaryDir roomy;
    if (!fullTemporaries.mounted() || !tight.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    QFile filler(fullTemporaries.path() + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // Fills the disk in blocks of 4096 bytes until one fails. The flush is needed because QFile
    // buffers: a write could report success before the disk has refused the bytes.
    while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
    }
    filler.close();
    const QByteArray temporaries = qgetenv("TMPDIR");
    // Programs differ in which of these variables they read, so all three point at the full disk.
    for (const char *variable : {"TMPDIR", "TMP", "TEMP"})
        qputenv(variable, QFile::encodeName(fullTemporaries.path()));

    // The first case must not be hindered by the full temporary folder. In the second, 20000 rows
    // of about 60 bytes make some 1.2 MB of XML on a disk of 1 MB, before any zipping. Either
    // outcome is accepted, as long as the file left behind is whole.
    const struct
    {
        const char *name;
        QString target;
        int rows;
    } cases[] = {
        {"temporary folder full, the target's folder roomy",
         roomy.filePath(QStringLiteral("month.xlsx")), 3000},
        {"target's disk with 1 MB free", tight.path() + QStringLiteral("/month.xlsx"), 20000},
    };
    for (const auto &c : cases) {
        {
            // The inner block closes this file, and so flushes it, before the save replaces it.
            QFile previous(c.target);
            ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
            previous.write("previous");
        }
        // Declared outside the try block so that it is still alive when the free space is
        // measured. A temporary file that is deleted but still held open would take up room then,
        // and the check would notice.
        Workbook book;
        bool saved = false;
        // Measured with the previous file in place, so after a failed save, which keeps that file,
        // the figure has to be at least as high.
        const qint64 freeBefore = freeBytes(QFileInfo(c.target).path());
        try {
            fillWithRows(book, c.rows).save(c.target);
            // Reached only when save() did not throw; it selects which of the two promises is
            // checked below.
            saved = true;
        } catch (const io::WriteError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("disk"))) << c.name << ": " << e.what();
        }
        if (saved) {
            const xlsxtest::Book read = readBook(c.target);
            EXPECT_TRUE(read.error.isEmpty()) << c.name << ": " << read.error.toStdString();
            ASSERT_EQ(read.sheets.size(), 1) << c.name;
            // The row count catches a worksheet that opens without an error but lost its end.
            EXPECT_EQ(read.sheets[0].rows, c.rows) << c.name;
        } else {
            EXPECT_EQ(readAll(c.target), "previous") << c.name;
            // The library keeps the part it was zipping open when it fails; emptied, it gives
            // the disk its room back.
            EXPECT_GE(freeBytes(QFileInfo(c.target).path()), freeBefore) << c.name;
        }
        const QString folder = QFileInfo(c.target).path();
        // Looks for the name anywhere in an entry, so a temporary file derived from month.xlsx is
        // caught too, hidden or not.
        EXPECT_EQ(entries(folder).filter(QLatin1String("month")),
                  QStringList{QStringLiteral("month.xlsx")})
            << c.name;
    }
    // The filler is still alone: the saves put nothing into the system's temporary folder.
    EXPECT_EQ(entries(fullTemporaries.path()), QStringList{QStringLiteral("filler")});
    for (const char *variable : {"TMPDIR", "TMP", "TEMP"})
        qunsetenv(variable);
    // A null value means TMPDIR was not set before the test, and then it stays unset.
    if (!temporaries.isNull())
        qputenv("TMPDIR", temporaries);
}

// A previous file of mode 0444 in a folder the user may write is replaced and keeps its mode,
// whether the bytes come through the output file itself (PDF, CSV) or through the workbook
// library writing the temporary file by name (which the read-only mode once refused). Run as an
// ordinary user: root may write anything.
TEST(Workbook, AReadOnlyPreviousOutputIsReplacedAndKeepsItsMode)
{
    QTemporaryDir dir;
    constexpr uid_t nobody = 65534;
    // QTemporaryDir makes a folder that its owner alone may use. When the test runs as root, the
    // folder is handed to the user the child will become, or that child could not create files in
    // it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), nobody, nobody), 0);
    }
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    const QString book = dir.filePath(QStringLiteral("book.xlsx"));
    const QString problems = dir.filePath(QStringLiteral("problems.txt"));

    // Privileges are dropped in a child process because a root process that has called setuid
    // cannot get them back, and the parent still has to go on with its other tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process would no longer be allowed to
        // change it. Exit code 3 makes the parent's check of the status fail.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(3);
        // A failed expectation in the child would be recorded in the child's own memory and be
        // lost to the parent, so failures are collected as text and handed over in a file.
        QString failures;
        // Created by the child itself, so the files belong to the ordinary user. The mode is
        // lowered after writing and closing.
        for (const QString &path : {report, book}) {
            QFile previous(path);
            previous.open(QIODevice::WriteOnly);
            previous.write("previous");
            previous.close();
            ::chmod(QFile::encodeName(path).constData(), 0444);
        }
        try {
            // The first of the two routes: the bytes pass through the output file and take the
            // place of the old report at commit().
            io::OutputFile out(report);
            out.write(QByteArray("%PDF-1.7 new"));
            out.commit();
        } catch (const std::exception &e) {
            failures += QStringLiteral("report: %1\n").arg(QString::fromUtf8(e.what()));
        }
        try {
            Workbook workbook;
            workbook.addWorksheet().writeText(0, 0, QStringLiteral("new"));
            // The second route, in which the workbook library opens the temporary file by its
            // name, so a mode of 0444 given to that file too early would shut it out.
            workbook.save(book);
        } catch (const std::exception &e) {
            failures += QStringLiteral("workbook: %1\n").arg(QString::fromUtf8(e.what()));
        }
        // Written even when nothing failed; empty contents tell the parent that both replacements
        // went through.
        QFile out(problems);
        out.open(QIODevice::WriteOnly);
        out.write(failures.toUtf8());
        // Closed by hand because _exit runs no destructors, and bytes still in the buffer would be
        // lost.
        out.close();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Also fails when a signal ended the child, before the files are looked at.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readAll(problems).toStdString(), "");
    EXPECT_EQ(readAll(report), "%PDF-1.7 new");
    // value(0) gives an empty worksheet when the book could not be read, so the comparison fails
    // without reaching past the end of the list.
    EXPECT_EQ(readBook(book).sheets.value(0).cell(0, 0).text(), QStringLiteral("new"));
    for (const QString &path : {report, book}) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask leaves out the file type, which st_mode holds as well; 0444 is read permission
        // for owner, group and others.
        EXPECT_EQ(st.st_mode & 0777, 0444u) << path.toStdString();
    }
}

// The read-back tells a complete package from one whose parts came out short or with a piece
// missing inside, as a library's lost writes leave them, whatever their checksums say.
TEST(Workbook, ThePackageCheckTellsAnIncompleteWorkbook)
{
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.xlsx"));
    Workbook book;
    fillWithRows(book, 200).save(whole);
    // An empty string means no problem. This is checked on the untouched file first, so the
    // problems found below come from the changes.
    EXPECT_EQ(xlsx::packageProblem(whole).toStdString(), "");

    // Each case rewrites one part of the package (its checksum made anew, as the library's own
    // copy would be) with Python's zipfile.
    const struct
    {
        const char *name;
        const char *part;
        const char *change; // a Python expression of the part's bytes `b`
        const char *problem;
    } cases[] = {
        {"worksheet cut short", "xl/worksheets/sheet1.xml", "b[:len(b) // 2]",
         "part xl/worksheets/sheet1.xml is incomplete"},
        {"worksheet with a piece missing inside", "xl/worksheets/sheet1.xml",
         "b[:len(b) // 3] + b[len(b) // 3 + 4096:]", "part xl/worksheets/sheet1.xml is incomplete"},
        {"empty content types", "[Content_Types].xml", "b''",
         "part [Content_Types].xml is incomplete"},
        {"no workbook part", "xl/workbook.xml", "None", "no part xl/workbook.xml"},
    };
    for (const auto &c : cases) {
        // The same name serves each case, as opening it with mode 'w' in Python starts the package
        // afresh.
        const QString changed = dir.filePath(QStringLiteral("changed.xlsx"));
        QProcess python;
        // Python gets the script after -c, so sys.argv[1:4] holds the source, the target and the
        // part's name. The case's expression is put in at %1; when it yields None the part is left
        // out of the copy, which is how the missing workbook part is made.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile\n"
                                     "src, dst, part = sys.argv[1:4]\n"
                                     "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w', "
                                     "zipfile.ZIP_DEFLATED) as z:\n"
                                     "    for n in a.namelist():\n"
                                     "        b = a.read(n)\n"
                                     "        if n == part:\n"
                                     "            b = %1\n"
                                     "        if b is not None:\n"
                                     "            z.writestr(n, b)\n")
                          .arg(QLatin1String(c.change)),
                      whole, changed, QLatin1String(c.part)});
        // False when Python could not be started or took over a minute, so the exit code is looked
        // at only after a finished run.
        ASSERT_TRUE(python.waitForFinished(60000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        // The whole message is compared, so the check must also name the part that was changed.
        EXPECT_EQ(xlsx::packageProblem(changed).toStdString(), c.problem) << c.name;
    }
    const QString text = dir.filePath(QStringLiteral("text.xlsx"));
    {
        // Scoped so that the file is closed, and its bytes written out, before the check opens it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a zip at all");
    }
    EXPECT_EQ(xlsx::packageProblem(text).toStdString(), "it is no zip file");
}

} // namespace
