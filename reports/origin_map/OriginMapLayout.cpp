/*
 * Builds a landscape report that lists lots with their owner and origin and the heads and dead
 * weight of males and females, grouped by day, and closes with totals and a table of heads sent to
 * rendering. buildOriginMapReport sets up the page first, then hands each band to a builder; most
 * objects are drawn through Place, which turns layout coordinates into boxes. The list and its
 * totals read the main rows, while the rendering table is a sub-report over rows of its own. The
 * logo and the user's name are fetched in callbacks at printing, not while the layout is built.
 */
#include "reports/origin_map/OriginMapLayout.h"

#include "data/U_ZORVA.h"
#include "platform/report/Report.h"

// Every position below is in millimetres from the left margin and from the top of its band (of
// the summary band for the two summary regions), as the layout is drawn.

namespace origin_map {

using report::Band;
using report::Container;
using report::FontSpec;
using report::HAlign;
using report::Mm;

namespace {

const FontSpec kArial8{QStringLiteral("Arial"), 8};
const FontSpec kArial8Bold{QStringLiteral("Arial"), 8, true};
const FontSpec kArial9{QStringLiteral("Arial"), 9};
const FontSpec kArial10{QStringLiteral("Arial"), 10};
const FontSpec kArial10Bold{QStringLiteral("Arial"), 10, true};
const FontSpec kVerdana9{QStringLiteral("Verdana"), 9};

// The part before the semicolon shows positive numbers and zero, the part after it negative ones.
// In the pattern's notation, -1234.5 reads -1,234.5 with kWeight and (1,234.5) with
// kOverallWeight; kHeads shows no decimals.
const QString kWeight = QStringLiteral("#,0.0;-#,0.0");
const QString kOverallWeight = QStringLiteral("#,0.0;(#,0.0)");
const QString kHeads = QStringLiteral("#,0;-#,0");
constexpr report::Color kSilver(0xC0, 0xC0, 0xC0);

constexpr Mm kTextHeight = 3.969; // one line of 8-point text
constexpr Mm kLargeTextHeight = 4.498;

// Builders over a container, in the layout's own terms. `dx`/`dy` shift band coordinates into a
// region's own.
struct Place
{
    Container &into;
    Mm dx = 0;
    Mm dy = 0;

    QRectF at(Mm x, Mm y, Mm width, Mm height) const
    {
        // In the summary's right region, shifted by 161.9 and 5.556, a field at 186.3, 9.260 lands
        // at 24.4, 3.704 of the region. Places over a whole band use no shift.
        return QRectF(x - dx, y - dy, width, height);
    }

    report::Label &label(Mm x, Mm y, Mm width, const QString &caption, const FontSpec &font,
                         HAlign align = HAlign::Left) const
    {
        const Mm height = font.pointSize > 8 ? kLargeTextHeight : kTextHeight;
        auto &label = into.add<report::Label>(at(x, y, width, height));
        label.caption = caption;
        label.font = font;
        label.alignment = align;
        return label;
    }
    // A right-aligned label that ends at `right`.
    report::Label &labelEndingAt(Mm right, Mm y, const QString &caption, const FontSpec &font) const
    {
        constexpr Mm width = 40;
        return label(right - width, y, width, caption, font, HAlign::Right);
    }
    report::DataText &field(Mm x, Mm y, Mm width, const QString &name, const FontSpec &font,
                            HAlign align = HAlign::Left, const QString &format = QString(),
                            report::Pipeline *pipeline = nullptr) const
    {
        const Mm height = font.pointSize > 8 ? kLargeTextHeight : kTextHeight;
        auto &text = into.add<report::DataText>(at(x, y, width, height));
        text.field = name;
        text.font = font;
        text.alignment = align;
        text.displayFormat = format;
        // Left null in the main report, which has a pipeline of its own set; the rendering table
        // names its rows here.
        text.pipeline = pipeline;
        return text;
    }
    // A heading: a white box with a black outline and its text centred inside.
    void heading(Mm from, Mm to, Mm y, Mm height, const QString &caption) const
    {
        // The box goes in first so that its white fill lies under the text. With a height of 4.763
        // the label starts (4.763 - 3.969) / 2 = 0.397 mm below the top.
        rectangle(from, y, to - from, height, report::Color::white(), true);
        label(from, y + (height - kTextHeight) / 2, to - from, caption, kArial8Bold,
              HAlign::Center);
    }
    report::Shape &rectangle(Mm x, Mm y, Mm width, Mm height, const report::Color &fill,
                             bool outline) const
    {
        auto &shape = into.add<report::Shape>(at(x, y, width, height));
        shape.fill = fill;
        shape.outline = outline;
        return shape;
    }
    void horizontalLine(Mm from, Mm to, Mm y) const
    {
        auto &line = into.add<report::Line>(at(from, y, to - from, 0));
        line.position = report::Line::Position::Top;
    }
    // A vertical line from `y` down `height`; `toBottom` lets it follow the band when it grows.
    void verticalLine(Mm x, Mm y, Mm height, bool toBottom = false) const
    {
        auto &line = into.add<report::Line>(at(x, y, 0, height));
        line.position = report::Line::Position::Left;
        line.stretchWithParent = toBottom;
    }
};

// The list's columns: heading box, detail field and its alignment and format.
struct Column
{
    const char *heading;
    Mm boxFrom, boxTo;
    const char *field;
    Mm x, width;
    HAlign align;
    const QString *format;
};

// Neighbouring boxes overlap by 0.2 to 0.3 mm, Lote ending at 14.8 and the next one starting at
// 14.6, so that their outlines run together. The format is held by address, and null leaves the
// field without one.
const Column kColumns[] = {
    {"Lote", 0, 14.8, "LOTE", 0, 14.0, HAlign::Center, nullptr},
    {"Nome Proprietário", 14.6, 100.5, "PROPRIETARIO", 15.6, 83.9, HAlign::Left, nullptr},
    {"Procedência", 100.3, 187.3, "PROCEDENCIA", 101.1, 86.3, HAlign::Left, nullptr},
    {"Cabeças", 187.1, 211.7, "QTD_MACHO", 187.1, 23.8, HAlign::Right, nullptr},
    {"Peso Morto", 211.4, 236.0, "PESO_MACHO", 211.4, 24.3, HAlign::Right, &kWeight},
    {"Cabeças", 235.7, 260.4, "QTD_FEMEA", 236.5, 23.3, HAlign::Right, nullptr},
    {"Peso Morto", 260.1, 284.7, "PESO_FEMEA", 260.1, 23.3, HAlign::Right, &kWeight},
};

// A row of totals under columns 4 to 7 (or under the two overall boxes).
struct Total
{
    const char *field;
    Mm x, width;
    const QString *format;
};

// The right edges matter here, as they put the totals under the values: 186.3 + 24.6 and the
// column's 187.1 + 23.8 both end at 210.9.
const Total kDayTotals[] = {
    {"TOTAL_QTD_MACHO_DATA", 186.3, 24.6, nullptr},
    {"TOTAL_PESO_MACHO_DATA", 210.6, 25.1, &kWeight},
    {"TOTAL_QTD_FEMEA_DATA", 235.5, 24.3, nullptr},
    {"TOTAL_PESO_FEMEA_DATA", 260.4, 23.5, &kWeight},
};

const Total kPeriodTotals[] = {
    {"TOTAL_QTD_MACHO_PERIODO", 186.3, 24.6, nullptr},
    {"TOTAL_PESO_MACHO_PERIODO", 210.1, 25.7, &kWeight},
    {"TOTAL_QTD_FEMEA_PERIODO", 235.7, 24.1, nullptr},
    {"TOTAL_PESO_FEMEA_PERIODO", 260.1, 23.8, &kWeight},
};

// These stand under the two boxes that summary draws, 185.7 to 210.3 and 210.1 to 235.7, and end
// just inside them, at 209.6 and 234.7.
const Total kOverallTotals[] = {
    {"TOTAL_GERAL_QTD", 188.4, 21.2, nullptr},
    {"TOTAL_GERAL_PESO", 213.5, 21.2, &kOverallWeight},
};

// totals is an array taken by reference, so its length is known and the same loop serves rows of
// four totals and of two.
void totalsRow(const Place &place, Mm y, const QString &caption, Mm captionEnd, const auto &totals)
{
    place.labelEndingAt(captionEnd, y, caption, kArial8Bold);
    for (const Total &total : totals)
        place.field(total.x, y, total.width, QLatin1String(total.field), kArial8Bold, HAlign::Right,
                    total.format ? *total.format : QString());
}

void pageSetup(report::Report &r)
{
    r.paperName = QStringLiteral("A4");
    r.orientation = report::Orientation::Landscape;
    // pageFooter works out its width from this size and the margins, so both have to be set before
    // it runs.
    r.paperSize = QSizeF(297, 210);
    r.margins = {.top = 6.35, .left = 6.35, .right = 6.35, .bottom = 12.192};
    r.documentName = QStringLiteral("Report");
    r.documentTitle = QStringLiteral("MAPA DEMONSTRATIVO DE PROCEDÊNCIA COM PESO MORTO DE BOVINOS");
    r.creator = QStringLiteral("QUORIMEL Software");
    r.allowPrintToFile = true;
    r.allowPrintToArchive = true;
    r.defaultFileFormat = QStringLiteral("PDF");
    r.showPrintDialog = true;
    r.noData = report::NoDataBehavior::BlankPage;
}

void pageHeader(Band &band, std::function<double()> company)
{
    band.height = 31.221;
    band.canGrow = false;
    const Place place{band};

    auto &logo = band.add<report::Image>(QRectF(0.794, 0.794, 48.154, 16.404));
    logo.name = QStringLiteral("ppImage1");
    logo.stretch = true;
    // The letterhead of the company the report is for (which need not be the session's current
    // company), asked anew for every page.
    band.beforePrint = [&logo, company = std::move(company)](Band &) {
        // Without a letterhead an empty picture is set, or the one from an earlier page would
        // stay. The logo gets a copy, as the picture fetched here is freed when the callback ends.
        const std::unique_ptr<report::Picture> picture = GetLogotipoEmpresa(company());
        logo.picture = picture ? *picture : report::Picture();
    };

    place.label(83.079, 3.704, 60, QStringLiteral("S.I.P.A.M.A"), kArial10);
    place.label(83.079, 8.996, 14, QStringLiteral("S.I.F. Nº"), kArial10);
    // SIF, like the two dates of the period below, is a field of the main rows, so those rows must
    // carry it.
    place.field(96.883, 8.996, 30, QStringLiteral("SIF"), kArial10);

    constexpr Mm titleWidth = 150;
    place.label(283.9 - titleWidth, 2.646, titleWidth,
                QStringLiteral("MAPA DEMONSTRATIVO DE PROCEDÊNCIA COM PESO MORTO DE BOVINOS"),
                kArial10Bold, HAlign::Right);

    place.label(232.3, 11.377, 13, QStringLiteral("Período:"), kArial8Bold);
    place.field(245.3, 11.377, 262.5 - 245.3, QStringLiteral("DATA_INICIO"), kArial8Bold,
                HAlign::Center);
    place.label(263.5, 11.377, 3, QStringLiteral("a"), kArial8Bold);
    place.field(266.4, 11.377, 283.6 - 266.4, QStringLiteral("DATA_FIM"), kArial8Bold,
                HAlign::Center);

    place.horizontalLine(0.5, 284.7, 18.256);

    constexpr Mm upperRow = 21.431, lowerRow = 25.929, boxHeight = 4.763;
    // Each upper box spans a pair of columns, Bois running from 187.1 to about 236.0 over heads
    // and weight. The upper row ends at 25.929, where the lower one begins, and that one ends at
    // 30.692, inside the band's 31.221.
    place.heading(187.1, 187.1 + 48.948, upperRow, lowerRow - upperRow, QStringLiteral("Bois"));
    place.heading(235.7, 235.7 + 48.948, upperRow, lowerRow - upperRow, QStringLiteral("Vacas"));
    for (const Column &column : kColumns)
        place.heading(column.boxFrom, column.boxTo, lowerRow, boxHeight,
                      QString::fromUtf8(column.heading));
}

void dayGroup(report::Report &r)
{
    // A group follows the changes of DATA, so the rows have to arrive ordered by it, or a day
    // would be split into several groups.
    report::Group &group = r.addGroup(QStringLiteral("DATA"));
    group.keepTogether = true;
    group.reprintHeader = true;

    group.header.height = 4.498;
    const Place header{group.header};
    header.rectangle(0, 0, 285.0, 4.498, kSilver, false);
    header.label(4.2, 0.265, 8, QStringLiteral("Data:"), kArial8Bold);
    header.field(12.2, 0.265, 40, QStringLiteral("DATA"), kArial8Bold);

    group.footer.height = 3.969;
    group.footer.canGrow = true;
    // The day's totals are read from the rows, not added up here, so the rows must bring them
    // already worked out for the whole day.
    totalsRow(Place{group.footer}, 0, QStringLiteral("Total Data:"), 185.7, kDayTotals);
}

void detail(Band &band)
{
    band.height = 4.498;
    const Place place{band};
    for (const Column &column : kColumns)
        place.field(column.x, 0.265, column.width, QLatin1String(column.field), kArial8,
                    column.align, column.format ? *column.format : QString());
}

// The boxed table of heads sent to rendering, 106.9 mm wide.
void renderingTable(report::SubReport &subReport, report::Pipeline &rows)
{
    constexpr Mm width = 106.9;
    report::Report &table = subReport.report();
    table.pipeline = &rows;

    Band &title = table.title();
    title.height = 12.171;
    const Place top{title};
    top.rectangle(0, 2.1, width, 7.4 - 2.1, kSilver, false);
    top.label(2.6, 2.8, 60, QStringLiteral("Resumo de Graxarias"), kArial8Bold);
    top.horizontalLine(0, width, 1.9);
    // The sides follow the band if it grows, so that they still meet those of the first row below.
    top.verticalLine(0, 1.9, 12.171 - 1.9, true);
    top.verticalLine(width, 1.9, 12.171 - 1.9, true);
    top.horizontalLine(0, width, 11.9);
    top.label(2.9, 7.938, 19, QStringLiteral("Data Abate"), kArial8Bold);
    top.label(22.5, 7.938, 17, QStringLiteral("Lote"), kArial8Bold);
    top.label(40.7, 7.938, 40, QStringLiteral("Espécie"), kArial8Bold);
    top.labelEndingAt(100.3, 7.938, QStringLiteral("Cabeças"), kArial8Bold);

    Band &rowBand = table.detail();
    rowBand.height = 3.969;
    const Place row{rowBand};
    row.field(2.9, 0, 17.7, QStringLiteral("DATA"), kArial8, HAlign::Left, {}, &rows);
    row.field(22.5, 0, 17.2, QStringLiteral("NUMERO_LOTE"), kArial8, HAlign::Left, {}, &rows);
    row.field(40.7, 0, 41.3, QStringLiteral("DESCRICAO"), kArial8, HAlign::Left, {}, &rows);
    row.field(83.1, 0, 17.2, QStringLiteral("QTDE_CABECAS"), kArial8, HAlign::Right, {}, &rows);
    // Each row draws its own piece of both sides over its full height, so the pieces join into one
    // border however many rows there are.
    row.verticalLine(0, 0, 3.969, true);
    row.verticalLine(width, 0, 3.969, true);

    Band &total = table.summary();
    total.height = 6.615;
    const Place bottom{total};
    bottom.horizontalLine(0, 106.5, 0);
    bottom.label(2.9, 0.5, 20, QStringLiteral("TOTAL"), kArial8Bold);
    // Unlike the totals of the main list, this one is calculated by the report, over QTDE_CABECAS
    // of the table's rows. Its box ends at 100.3, as the column and its heading do.
    auto &sum = total.add<report::CalcField>(QRectF(75.9, 0.5, 100.3 - 75.9, kTextHeight));
    sum.name = QStringLiteral("ppDBCalc1");
    sum.field = QStringLiteral("QTDE_CABECAS");
    sum.pipeline = &rows;
    sum.displayFormat = kHeads;
    sum.font = kArial8Bold;
    sum.alignment = HAlign::Right;
    // The table closes at 4.763 mm and its sides stop there too; the rest of the band's 6.615 mm
    // stays blank.
    bottom.horizontalLine(0, width, 4.763);
    bottom.verticalLine(0, 0, 4.763);
    bottom.verticalLine(width, 0, 4.763);
}

void summary(Band &band, report::Pipeline &renderingRows)
{
    band.height = 32.015;
    band.canGrow = true;
    // Both regions stand side by side with the same designed height, so the rendering table
    // growing in the left one never pushes the totals of the right one down.
    constexpr Mm regionTop = 5.556, regionHeight = 25.665;

    auto &left = band.add<report::Region>(QRectF(0, regionTop, 159.8, regionHeight));
    left.name = QStringLiteral("ppRegion1");
    // Objects in a region count from the region's own corner: 10.583 - 5.556 puts the table 5.027
    // mm down. Its height starts at 0 because the rows decide it.
    auto &subReport = left.add<report::SubReport>(QRectF(0, 10.583 - regionTop, 159.809, 0));
    subReport.name = QStringLiteral("ppSubReport2");
    renderingTable(subReport, renderingRows);

    constexpr Mm rightFrom = 161.9;
    auto &right =
        band.add<report::Region>(QRectF(rightFrom, regionTop, 285.0 - rightFrom, regionHeight));
    right.name = QStringLiteral("ppRegion2");
    // The shift lets the totals below use the same horizontal positions as the columns in the page
    // header, although they sit inside a region.
    const Place place{right, rightFrom, regionTop};
    totalsRow(place, 9.260, QStringLiteral("Total Período:"), 184.9, kPeriodTotals);
    place.heading(185.7, 210.3, 18.256, 4.763, QStringLiteral("Cabeças"));
    place.heading(210.1, 235.7, 18.256, 4.763, QStringLiteral("Peso"));
    totalsRow(place, 24.341, QStringLiteral("Total Geral:"), 184.9, kOverallTotals);
}

void pageFooter(report::Report &r)
{
    Band &band = r.pageFooter();
    band.height = 5.027;
    band.canGrow = false;
    const Place place{band};
    // 297 - 6.35 - 6.35 = 284.3 mm, which leaves 8.9 mm for the page number from 275.4 on.
    const Mm width = r.paperSize.width() - r.margins.left - r.margins.right;
    place.horizontalLine(0, width, 0);

    constexpr Mm y = 0.529;
    place.label(0, y, 60, QStringLiteral("QUORIMEL Software"), kVerdana9);
    auto &user = place.label(74.9, y, 90, QString(), kArial9);
    user.name = QStringLiteral("ppNomeUsuario");
    // The user's name, asked anew for each preview or print.
    r.beforePrint = [&user](report::Report &report) {
        // Assigning another beforePrint to this report would replace this handler and drop the
        // user's name. The label belongs to the same report as the handler, so the captured
        // reference stays good as long as the report lives.
        report.author = GetUsuarioBanco();
        user.caption = QStringLiteral("Usuário: ") + report.author;
    };

    place.label(168.0, y, 15, QStringLiteral("Emissão:"), kArial10);
    auto &printed = band.add<report::SystemVariable>(QRectF(183.4, y, 40, kLargeTextHeight));
    printed.kind = report::SystemVariable::Kind::PrintDateTime;
    printed.displayFormat = QStringLiteral("dd/mm/yyyy hh:mm");
    printed.font = kArial10;

    place.label(264.1, y, 275.4 - 264.1, QStringLiteral("Pagina"), kArial10);
    auto &pageNo =
        band.add<report::SystemVariable>(QRectF(275.4, y, width - 275.4, kLargeTextHeight));
    pageNo.kind = report::SystemVariable::Kind::PageNumber;
    pageNo.font = kArial10;
    pageNo.alignment = HAlign::Right;
}

} // namespace

// Both pipelines are kept by address and must outlive the report. company is first called at
// printing, so whatever it refers to has to live until then as well.
std::unique_ptr<report::Report> buildOriginMapReport(report::Pipeline &lines,
                                                     report::Pipeline &renderingSummary,
                                                     std::function<double()> company)
{
    auto r = std::make_unique<report::Report>();
    pageSetup(*r);
    r->pipeline = &lines;
    pageHeader(r->pageHeader(), std::move(company));
    dayGroup(*r);
    detail(r->detail());
    summary(r->summary(), renderingSummary);
    pageFooter(*r);
    return r;
}

} // namespace origin_map
