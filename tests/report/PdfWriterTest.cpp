// The engine's PDF writer read back with poppler and qpdf: the same words at the same places
// and the same picture as Qt's PDF of the same pages, valid files, embedded subset fonts,
// characters that copy out intact, pictures stored once, document details, clipped texts, the
// same bytes however the work is scheduled, and failures raised from either thread.
#include "PdfCompare.h"

#include "io/OutputFile.h"
#include "report/FontFace.h"
#include "report/Fonts.h"
#include "report/PdfDevice.h"
#include "report/Pipeline.h"
#include "report/QtConversions.h"
#include "report/Report.h"
#include "report/pdf/DocumentWriter.h"
#include "report/pdf/QtReference.h"
#include "report/pdf/ReportWriter.h"
#include "report/pdf/Syntax.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Searched for as a whole in the extracted text, so the blanks between the words matter as much as
// the accents.
const QString accents = QStringLiteral("ÁÂÃÇÉÊÍÓÔÕÚ Nº 42");

// Two landscape pages with what the module's reports draw: a logo asked anew for every page,
// texts in every layout face and alignment (accents, trailing and leading blanks, underlined,
// coloured), lines, filled and outlined boxes, and detail lines from a pipeline.
struct SampleReport
{
    // Details have 210 - 6.35 - 12.192 - 36 - 5.027 = 150.431 mm on a page, which holds 33 lines
    // of 4.498 mm; 60 records therefore give two pages of 33 and 27 lines. Changing a height or
    // the number of records can change the page count the tests rely on.
    SampleReport() : rows({"LOT", "OWNER", "WEIGHT"})
    {
        // The last owner contains parentheses and a backslash, the characters that need escaping
        // in a PDF literal string. It is used for each i with i % 4 == 3.
        const QStringList owners = {
            QStringLiteral("JOÃO DA CONCEIÇÃO"), QStringLiteral("AGROPECUÁRIA SÃO FRANCISCO"),
            QStringLiteral("Ana Lúcia Brandão"), QStringLiteral("(Fazenda) \\ Santa Fé")};
        // The weights run from -38765.5 for record 1 through -496 for record 32 to 738.5 for
        // record 33, so both the negative and the positive half of the display format are used.
        for (int i = 1; i <= 60; ++i)
            rows.append({i, owners[i % owners.size()], 1234.5 * i - 40000});

        report.paperSize = {297, 210};
        report.margins = {6.35, 6.35, 6.35, 12.192};
        report.pipeline = &rows;
        report.documentTitle = QStringLiteral("Relação de lotes – março");
        report.creator = QStringLiteral("Sample Software");
        // The author is set only when printing starts, so it reaches the document details only if
        // these are taken after this hook has run.
        report.beforePrint = [](Report &r) { r.author = QStringLiteral("OPERADOR"); };

        Band &header = report.pageHeader();
        header.height = 36;
        auto &logo = header.add<Image>({0.794, 0.794, 48.154, 16.404});
        // The hook holds a reference to the item inside the band, so the item must keep its
        // address while more items are added below.
        header.beforePrint = [&logo](Band &) {
            QImage picture(96, 48, QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            // The fill covers 40 of the 48 rows. The lowest 8 stay transparent, so the picture has
            // an alpha channel that the writer must keep.
            painter.fillRect(0, 0, 96, 40, QColor(120, 20, 20));
            painter.setBrush(Qt::white);
            painter.drawEllipse(4, 4, 40, 30);
            logo.picture = pictureOf(picture); // a new image every page, as a database gives it
        };
        label(header, {83.079, 3.704, 60, 5}, accents, {"Arial", 10}, HAlign::Left);
        label(header, {133.9, 2.646, 150, 5}, QStringLiteral("RIGHT-ALIGNED BOLD TITLE"),
              {"Arial", 10, true}, HAlign::Right);
        label(header, {83.079, 9, 60, 4}, QStringLiteral("Verdana: Emissão"), {"Verdana", 9},
              HAlign::Left);
        label(header, {150, 9, 60, 4}, QStringLiteral("Times itálico"),
              {"Times New Roman", 10, false, true}, HAlign::Center);
        label(header, {220, 9, 63, 4}, QStringLiteral("Courier 0123"), {"Courier New", 9},
              HAlign::Right);
        // Three blanks at the end of a right-aligned text: whether they count towards its width
        // decides where the visible part lands, and Qt's output is the measure for that.
        label(header, {150, 14, 60, 4}, QStringLiteral("Total:   "), {"Arial", 8, true},
              HAlign::Right);
        label(header, {220, 14, 60, 4}, QStringLiteral("   recuado"), {"Arial", 8}, HAlign::Left);
        // The three flags after the point size are bold, italic and underline.
        label(header, {0, 29.5, 40, 4}, QStringLiteral("Sublinhado"),
              {"Arial", 9, false, false, true}, HAlign::Left)
            .color = Color(0, 0, 128);
        header.add<Line>({0.5, 20, 284.2, 1});
        auto &bar = header.add<Shape>({0, 22, 285, 5});
        bar.fill = Color(0xC0, 0xC0, 0xC0);
        bar.outline = false;
        header.add<Shape>({0, 29, 100, 5});

        Band &detail = report.detail();
        detail.height = 4.498;
        field(detail, {0, 0.265, 14, 3.969}, "LOT", HAlign::Center, {});
        field(detail, {15.6, 0.265, 83.9, 3.969}, "OWNER", HAlign::Left, {});
        // The part before the semicolon formats positive numbers and the part after it negative
        // ones.
        field(detail, {100, 0.265, 24.3, 3.969}, "WEIGHT", HAlign::Right,
              QStringLiteral("#,0.0;-#,0.0"));

        report.pageFooter().height = 5.027;
        auto &pageNo = report.pageFooter().add<SystemVariable>({275.4, 0.529, 8, 4});
        pageNo.alignment = HAlign::Right;
    }

    // Returns the new label so that a caller can set more on it, as the underlined one does with
    // its colour.
    static Label &label(Band &band, const QRectF &box, const QString &caption, FontSpec font,
                        HAlign align)
    {
        auto &l = band.add<Label>(box);
        l.caption = caption;
        l.font = font;
        l.alignment = align;
        return l;
    }
    static void field(Band &band, const QRectF &box, const char *name, HAlign align,
                      const QString &format)
    {
        auto &f = band.add<DataText>(box);
        f.field = QString::fromLatin1(name);
        f.alignment = align;
        f.displayFormat = format;
    }

    // Declared before the report, which points at it, so the rows are destroyed after the report.
    // Tests may append more rows before writing.
    MemoryPipeline rows;
    Report report;
};

// The sample written once by the engine's writer and once by Qt, for the tests that read
// them back.
class PdfWriterOutput : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the tests share two finished files and must not change
    // them. One report object is written twice, which means its hooks run again for Qt's version
    // and the logo is built anew there too.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ours = dir->filePath(QStringLiteral("ours.pdf"));
        qt = dir->filePath(QStringLiteral("qt.pdf"));
        SampleReport sample;
        pages = PdfDevice::write(sample.report, ours);
        pdf::writeWithQt(sample.report, qt);
    }
    // Deleting the folder object removes both PDF files and the page images a test renders beside
    // them.
    static void TearDownTestSuite() { delete dir; }

    // Static because GoogleTest creates a new fixture object for each test, while the files are
    // written just once.
    static QTemporaryDir *dir;
    static QString ours, qt;
    static int pages;
};

QTemporaryDir *PdfWriterOutput::dir = nullptr;
QString PdfWriterOutput::ours, PdfWriterOutput::qt;
int PdfWriterOutput::pages = 0;

// Gives the standard output alone, read as UTF-8. Exit code and error output are dropped, so tests
// that care about them call runTool themselves.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    return QString::fromUtf8(pdfcompare::runTool(program, arguments).out);
}

} // namespace

TEST_F(PdfWriterOutput, ReadsBackAsQtsPdfOfTheSamePages)
{
    ASSERT_EQ(pages, 2);
    const pdfcompare::WordComparison words = pdfcompare::compareWords(ours, qt);
    // A lower bound on the words, because two files without text would agree on everything that
    // follows.
    EXPECT_GT(words.wordsA, 150u);
    EXPECT_EQ(words.wordsA, words.wordsB);
    EXPECT_EQ(words.mismatches, 0u) << words.firstMismatch.toStdString();
    EXPECT_LT(words.maxOffset, 0.1) << words.farthest.toStdString();

    // Grey levels more than a quarter of the scale apart, at 100 dpi.
    const pdfcompare::PixelComparison pixels = pdfcompare::comparePixels(ours, qt, 100, 64);
    ASSERT_EQ(pixels.pages, 2);
    // A landscape A4 page at 100 dpi has about 1169 × 827 = 967,000 pixels, so the limit lets
    // fewer than about a thousand per page differ, enough for small differences in anti-aliasing
    // but not for a missing line of text.
    EXPECT_LT(double(pixels.differing) / double(pixels.pixels), 0.001)
        << pixels.differing << " of " << pixels.pixels << " pixels differ";
}

TEST_F(PdfWriterOutput, ValidFileWithEmbeddedSubsetFonts)
{
    // With --check, qpdf ends with 0 only if it finds neither errors nor warnings.
    const pdfcompare::ToolRun check =
        pdfcompare::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), ours});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    // Poppler reads it without a warning.
    const std::pair<const char *, QStringList> readers[] = {
        {"pdftotext", {ours, QStringLiteral("-")}},
        {"pdffonts", {ours}},
        {"pdfimages", {QStringLiteral("-list"), ours}},
    };
    // Poppler's tools can complain about a damaged file and still end with 0, so the error output
    // has to be empty as well.
    for (const auto &[tool, arguments] : readers) {
        const pdfcompare::ToolRun run = pdfcompare::runTool(QString::fromLatin1(tool), arguments);
        EXPECT_EQ(run.exitCode, 0) << tool;
        EXPECT_TRUE(run.err.trimmed().isEmpty()) << tool << ": " << run.err.toStdString();
    }
    // Rendering reaches the glyph outlines and pictures, which listing fonts or extracting text
    // need not touch. A low resolution is enough, as the images themselves are not examined.
    const pdfcompare::ToolRun render =
        pdfcompare::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"),
                                                         ours, dir->filePath(QStringLiteral("p"))});
    EXPECT_EQ(render.exitCode, 0);
    EXPECT_TRUE(render.err.trimmed().isEmpty()) << render.err.toStdString();

    // Every face of the sample, embedded as a subset (six capitals and a plus sign).
    const QStringList rows =
        toolOutput(QStringLiteral("pdffonts"), {ours}).split(QLatin1Char('\n')).mid(2);
    QStringList faces;
    // The three "yes" columns of pdffonts are embedded, subset and Unicode map. The first group is
    // the subset tag, the second the face name without it.
    static const QRegularExpression row(
        QStringLiteral(R"(^([A-Z]{6})\+(\S+)\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes\s)"));
    for (const QString &line : rows) {
        if (line.trimmed().isEmpty())
            continue;
        const auto m = row.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        // A line that does not match adds an empty name, so the comparison of the lists below
        // fails too.
        faces << m.captured(2);
    }
    // The order of the fonts in the file is no part of the expectation.
    faces.sort();
    // The list is exact, duplicates included: Arial at 8, 9 and 10 points and underlined must
    // share a single LiberationSans, since size and underline do not make another face.
    EXPECT_EQ(faces,
              QStringList({QStringLiteral("DejaVuSans"), QStringLiteral("LiberationMono"),
                           QStringLiteral("LiberationSans"), QStringLiteral("LiberationSans-Bold"),
                           QStringLiteral("LiberationSerif-Italic")}));
}

TEST_F(PdfWriterOutput, TextCopiesOutWithItsSpacesAndAccents)
{
    // With -raw the text comes in the order of the content stream instead of being rearranged by
    // position on the page.
    const QString text = toolOutput(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-raw"), ours, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(accents)) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(Fazenda) \\ Santa Fé")));
    // The weight of record 1, 1234.5 - 40000 = -38765.5, with either the comma or the point as
    // decimal separator, since the separators depend on the locale.
    EXPECT_TRUE(text.contains(QStringLiteral("-38.765,5")) ||
                text.contains(QStringLiteral("-38,765.5")));
    // Fonts can use one glyph for the space, the tab and the no-break space. The map from glyphs
    // back to characters must then name the plain space, or copied text would contain the others.
    EXPECT_FALSE(text.contains(QLatin1Char('\t')));
    EXPECT_FALSE(text.contains(QChar(0xA0)));
}

TEST_F(PdfWriterOutput, TheLogoOfEveryPageIsOnePictureObject)
{
    // page num type width height color comp bpc enc interp object ID ...
    const QStringList rows =
        toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), ours})
            .split(QLatin1Char('\n'))
            .mid(2);
    QStringList objects;
    for (const QString &line : rows) {
        // Runs of blanks are collapsed first so that the columns can be counted: index 2 is the
        // type and index 10 the object number. The type test leaves out the rows for soft masks,
        // and the size test guards against blank or short lines.
        const QStringList cells = line.simplified().split(QLatin1Char(' '));
        if (cells.size() > 10 && cells[2] == QLatin1String("image"))
            objects << cells[10];
    }
    ASSERT_EQ(objects.size(), 2); // one on each page
    // The hook draws a new image for each page, so equal object numbers mean that the writer
    // recognised the repeated picture although it was handed a separate one.
    EXPECT_EQ(objects[0], objects[1]);
    const QString info = toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), ours});
    EXPECT_TRUE(info.contains(QLatin1String("smask"))) << "the picture's alpha is kept";
}

TEST_F(PdfWriterOutput, DocumentDetailsComeFromTheReport)
{
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {ours});
    // The blanks after the label are pdfinfo's own column padding and belong to the expected text.
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Relação de lotes – março")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Author:          OPERADOR"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Creator:         Sample Software")));
    // PdfDevice::write is given no date, yet the file must carry one.
    EXPECT_TRUE(info.contains(QStringLiteral("CreationDate:")));
}

// Bytes of a literal string as PDF readers take them: the two parentheses and the backslash
// escaped, a carriage return written as \r (a reader would take a bare one for a line end), any
// other byte as it is, also a zero and the bytes above 127 of two-byte glyph codes.
TEST(PdfSyntax, LiteralStringsEscapeOnlyWhatAReaderWouldTakeOtherwise)
{
    // The case with zero bytes gives its lengths, 6 and 10, because a string built from a bare
    // literal would end at the first zero. Four characters more come out than go in: the two
    // enclosing parentheses and one backslash each for the parenthesis and the carriage return.
    const struct
    {
        const char *name;
        std::string bytes, literal;
    } cases[] = {
        {"empty", "", "()"},
        {"plain", "Santa Fe", "(Santa Fe)"},
        {"parentheses", "(a)b)", "(\\(a\\)b\\))"},
        {"backslash", "a\\b", "(a\\\\b)"},
        {"carriage return", "a\rb", "(a\\rb)"},
        {"line feed and tab kept", "a\n\tb", "(a\n\tb)"},
        {"glyph codes with zero and high bytes", std::string("\0(\x01\xFF\0\r", 6),
         std::string("(\0\\(\x01\xFF\0\\r)", 10)},
    };
    for (const auto &c : cases) {
        // Starting with text already in the buffer shows that appendLiteral adds to it and does
        // not replace it.
        std::string out = "BT ";
        report::pdf::appendLiteral(out, c.bytes);
        EXPECT_EQ(out, "BT " + c.literal) << c.name;
    }
}

TEST(PdfWriter, DocumentNameStandsInForAMissingTitleAndTheCreationDateIsKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("named.pdf"));
    SampleReport sample;
    // With the title empty, the document name has to appear under Title.
    sample.report.documentTitle.clear();
    sample.report.documentName = QStringLiteral("Lots");
    io::OutputFile out(file);
    pdf::WriteOptions options;
    // A fixed time in UTC, so the expected text does not depend on the clock or the time zone of
    // the machine.
    options.created = QDateTime(QDate(2026, 3, 9), QTime(7, 30, 15), Qt::UTC);
    pdf::writeReport(
        sample.report, [&out](const char *data, size_t size) { out.write(data, qint64(size)); },
        options);
    // The file has to be committed before pdfinfo opens it.
    out.commit();
    const QString info = toolOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), file});
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Lots"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("CreationDate:    2026-03-09T07:30:15Z")))
        << info.toStdString();
}

TEST(PdfWriter, SameBytesHoweverTheWorkIsScheduled)
{
    std::string serial, background;
    for (const auto &[scheduling, bytes] : {std::pair{pdf::Scheduling::Serial, &serial},
                                            std::pair{pdf::Scheduling::Background, &background}}) {
        // A new sample for each run, so that neither starts with anything the other left in the
        // report.
        SampleReport sample;
        pdf::WriteOptions options;
        options.scheduling = scheduling;
        // The creation date is written into the file, so both runs need the same one to be
        // comparable byte for byte.
        options.created = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        // A plain pointer for the lambda to capture; capturing a structured binding is allowed
        // only from C++20 on.
        std::string *target = bytes;
        pdf::writeReport(
            sample.report, [target](const char *data, size_t size) { target->append(data, size); },
            options);
    }
    // Two empty outputs would be equal as well, so a minimum size is required first.
    EXPECT_GT(serial.size(), 10000u);
    // Compared inside EXPECT_TRUE so that a failure reports the two sizes and does not print both
    // files.
    EXPECT_TRUE(serial == background)
        << "serial " << serial.size() << " bytes, background " << background.size() << " bytes";
}

TEST(PdfWriter, FailuresAreRaisedWhicheverThreadMeetsThem)
{
    struct Case
    {
        const char *name;
        pdf::Scheduling scheduling;
        bool sinkFails; // otherwise the layout fails on the third page header
    };
    const Case cases[] = {
        {"serial, disk full", pdf::Scheduling::Serial, true},
        {"background, disk full", pdf::Scheduling::Background, true},
        {"serial, layout", pdf::Scheduling::Serial, false},
        {"background, layout", pdf::Scheduling::Background, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleReport sample;
        // With 60 records there are just two page headers. 260 records at 33 a page need eight
        // pages, so the third header is reached and the output has room to pass the sink's limit.
        for (int i = 0; i < 200; ++i)
            sample.rows.append({i, QStringLiteral("Owner"), 1.0});
        int headers = 0;
        // A copy of the hook, taken before it is replaced, so the replacement can still draw the
        // logo on the pages before the failure.
        const auto logo = sample.report.pageHeader().beforePrint;
        if (!c.sinkFails) {
            sample.report.pageHeader().beforePrint = [&headers, logo](Band &band) {
                if (++headers == 3)
                    throw std::runtime_error("no logo: connection lost");
                logo(band);
            };
        }
        size_t written = 0;
        // Accepts the first 20,000 bytes and throws on the call that passes them, so the disk
        // fills up in the middle of the document. In the layout cases it only counts.
        const pdf::Sink sink = [&written, &c](const char *, size_t size) {
            written += size;
            if (c.sinkFails && written > 20000)
                throw io::WriteError(QStringLiteral("cannot write x.pdf: disk full"), ENOSPC);
        };
        pdf::WriteOptions options;
        options.scheduling = c.scheduling;
        try {
            pdf::writeReport(sample.report, sink, options);
            ADD_FAILURE() << "no error";
        } catch (const io::WriteError &error) {
            // The failure must arrive with its own type and error number whichever thread the sink
            // ran on. Checking sinkFails also catches a layout failure reported as a write error.
            EXPECT_TRUE(c.sinkFails) << error.what();
            EXPECT_EQ(error.errorNumber(), ENOSPC);
        } catch (const std::runtime_error &error) {
            EXPECT_FALSE(c.sinkFails) << error.what();
            // The hook's own message has to come through unchanged.
            EXPECT_STREQ(error.what(), "no logo: connection lost");
        }
    }
}

namespace {

struct ClipCase
{
    const char *name;
    HAlign align;
    QString text;
    bool clip;
    bool inkLeftOfBox, inkRightOfBox; // what the page shows beside the box
};

// Dark pixels of a grey page (100 dpi) in a band of rows, left of and right of a box.
struct Ink
{
    int left = 0, inside = 0, right = 0;
};

// Looks at the rows from topMm to bottomMm across the full width of the page and sorts the dark
// pixels by column. The rows must lie on the page, since they are not checked against its height.
// For a box from 100 to 120 mm, columns 392 to 474 count as inside.
Ink inkAround(const QImage &page, double topMm, double bottomMm, double leftMm, double rightMm)
{
    const double px = 100 / 25.4;
    Ink ink;
    // A pixel of margin on each side of the box for anti-aliasing.
    const int l = int(leftMm * px) - 1, r = int(rightMm * px) + 2;
    for (int y = int(topMm * px); y <= int(bottomMm * px); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Lighter than mid-grey counts as paper, which leaves out the faint edge of
            // anti-aliased glyphs.
            if (qGray(page.pixel(x, y)) > 128)
                continue;
            if (x < l)
                ++ink.left;
            else if (x > r)
                ++ink.right;
            else
                ++ink.inside;
        }
    }
    return ink;
}

} // namespace

TEST(PdfWriter, ClippedTextsStayBetweenTheirBoxEdgesButKeepTheirHeight)
{
    const QString longText = QStringLiteral("AGROPECUÁRIA SÃO FRANCISCO DO SUL");
    const ClipCase cases[] = {
        {"left-aligned, too long", HAlign::Left, longText, true, false, false},
        {"right-aligned number, too wide", HAlign::Right, QStringLiteral("12.345.678.901,5"), true,
         false, false},
        {"centred, too long", HAlign::Center, longText, true, false, false},
        {"not clipped", HAlign::Left, longText, false, false, true},
        {"fits", HAlign::Right, QStringLiteral("6.550,8"), true, false, false},
    };
    const FontSpec font{"Arial", 8};
    const double boxLeft = 100, boxWidth = 20;
    Page page;
    page.size = {297, 210};
    double y = 20;
    // The boxes stand 10 mm apart, and each is later examined from 1 mm above its top to 4 mm
    // below it, so the ink of one case does not enter the count of another.
    for (const ClipCase &c : cases) {
        // A box lower than the text: texts are not clipped vertically.
        TextItem item{QRectF(boxLeft, y, boxWidth, 1), c.text, font};
        item.align = c.align;
        item.clip = c.clip;
        page.items.emplace_back(item);
        y += 10;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.pdf"));
    {
        // The inner block ends the writer and the output file before another program reads the
        // result. The order inside matters: the font is added before the page that uses it, the
        // document is finished after its last page, and the file is committed at the end.
        io::OutputFile out(file);
        pdf::DocumentWriter writer(
            [&out](const char *data, size_t size) { out.write(data, qint64(size)); }, {});
        writer.addFont(font, FontFace::forSpec(font));
        writer.writePage(page);
        writer.finish();
        out.commit();
    }
    // -gray makes the output a .pgm file and -singlefile leaves the page number out of its name,
    // which gives the clip.pgm loaded below.
    pdfcompare::runTool(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"),
                         QStringLiteral("-singlefile"), file,
                         dir.filePath(QStringLiteral("clip"))});
    const QImage rendered(dir.filePath(QStringLiteral("clip.pgm")));
    // Also catches a failed pdftoppm run, whose exit code is not looked at.
    ASSERT_FALSE(rendered.isNull());

    // Steps through the same positions as the loop that placed the texts; the two must change
    // together.
    y = 20;
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Ink ink = inkAround(rendered, y - 1, y + 4, boxLeft, boxLeft + boxWidth);
        // Without ink inside the box, an unprinted text would pass the checks on both sides.
        EXPECT_GT(ink.inside, 20);
        EXPECT_EQ(ink.left > 0, c.inkLeftOfBox) << ink.left;
        EXPECT_EQ(ink.right > 0, c.inkRightOfBox) << ink.right;
        // The whole height of the glyphs shows below the box's 1 mm.
        EXPECT_GT(inkAround(rendered, y + 1.5, y + 3, boxLeft, boxLeft + boxWidth).inside, 5);
        y += 10;
    }
    // A text that fits needs no clip path: one for each of the three that do not.
    const QString content =
        toolOutput(QStringLiteral("qpdf"),
                   {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), file,
                    QStringLiteral("-")});
    // "re" adds a rectangle to the path, "W" makes the path the clip and "n" ends it without
    // painting. The --qdf form has its streams uncompressed, so the operators can be found as
    // text.
    EXPECT_EQ(content.count(QLatin1String(" re W n")), 3);
}

TEST(PdfFonts, TheWriterMeasuresAndPlacesTextAsTheEngine)
{
    const FontSpec fonts[] = {
        {"Arial", 8},
        {"Arial", 8, true},
        {"Arial", 10, true},
        {"Verdana", 9},
        {"Times New Roman", 10, false, true},
        {"Courier New", 9},
        {"MS Sans Serif", 7.5},
    };
    const QString sample = QStringLiteral("Procedência ÁÂÃÇÉÊÍÓÔÕÚ Nº 1.234.567,8 (Wq)");
    // The image serves only as a paint device of 1200 dpi for Qt's font metrics, so one of their
    // pixels is 25.4 / 1200, about 0.021 mm.
    QImage device(1, 1, QImage::Format_ARGB32);
    device.setDotsPerMeterX(qRound(1200 / 0.0254));
    device.setDotsPerMeterY(qRound(1200 / 0.0254));
    for (const FontSpec &font : fonts) {
        SCOPED_TRACE(QStringLiteral("%1 %2%3%4")
                         .arg(font.family)
                         .arg(font.pointSize)
                         .arg(font.bold ? QStringLiteral(" bold") : QString())
                         .arg(font.italic ? QStringLiteral(" italic") : QString())
                         .toStdString());
        const auto face = FontFace::forSpec(font);
        // The face is drawn at this size, which need not be the size asked for, so the conversion
        // to millimetres has to start from it.
        const double size = FontFace::drawnPointSize(font.pointSize);
        // Font units to millimetres: at 10 points an em is 10 * 25.4 / 72 = 3.528 mm, so in a face
        // of 2048 units per em one unit is about 0.0017 mm.
        const double mmPerUnit = size / face->unitsPerEm() * 25.4 / 72;
        // The advances are added as whole font units and scaled once at the end, so no rounding
        // builds up along the text. Taking one QChar at a time works because each character of the
        // sample is a single UTF-16 unit.
        long long units = 0;
        for (const QChar c : sample)
            units += face->advance(face->glyph(c.unicode()));
        // Qt measures a fixed-pitch face with advances rounded to whole pixels at 1200 dpi,
        // which makes up to 0.0003 mm a character.
        EXPECT_NEAR(units * mmPerUnit, textMetrics::width(font, sample), 0.02);
        const QFontMetricsF metrics(qtFont(font), &device);
        // Equal ascents put the baseline at the same height below the top of the box in both
        // measures.
        EXPECT_NEAR(face->ascent() * mmPerUnit, metrics.ascent() * 25.4 / 1200, 0.002);
    }
}
