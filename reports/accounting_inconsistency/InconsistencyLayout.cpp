// The printed list of accounting inconsistencies.
#include "reports/accounting_inconsistency/InconsistencyLayout.h"

#include "platform/report/Report.h"

// Every position below is in millimetres from the left margin and from the top of its band, as
// the layout is drawn.

namespace accounting_inconsistency {

using report::Band;
using report::FontSpec;
using report::HAlign;
using report::Mm;

namespace {

const FontSpec kArial8{QStringLiteral("Arial"), 8};
const FontSpec kArial9{QStringLiteral("Arial"), 9};
const FontSpec kArial9Italic{QStringLiteral("Arial"), 9, false, true};
const FontSpec kArial14Bold{QStringLiteral("Arial"), 14, true};

// The height of one line of text in a font of this size.
Mm lineHeight(const FontSpec &font)
{
    // At 72 points to the inch, an 8-point font gives 8 / 72 * 25.4 * 1.2, about 3.39 mm; the
    // extra fifth is the space between lines.
    return report::pointsToMm(font.pointSize) * 1.2;
}

// Returns the label inside the band, not a copy, so that pageHeader can keep the address of the
// two labels whose captions are set at printing.
report::Label &label(Band &band, Mm x, Mm y, Mm width, const QString &caption, const FontSpec &font,
                     HAlign align = HAlign::Left)
{
    auto &label = band.add<report::Label>(QRectF(x, y, width, lineHeight(font)));
    label.caption = caption;
    label.font = font;
    label.alignment = align;
    return label;
}

void horizontalLine(Band &band, Mm from, Mm to, Mm y)
{
    auto &line = band.add<report::Line>(QRectF(from, y, to - from, 0));
    line.position = report::Line::Position::Top;
}

// The list's columns: heading position, and the detail field's box and alignment.
struct Column
{
    const char *heading;
    Mm headingX;
    const char *field;
    Mm x, width;
    HAlign align;
};

// Each field name has to match a column of the rows handed to buildInconsistencyReport. Headings
// have a position of their own because a right-aligned value sits at the far end of its box: Chave
// fills 31.0 to 48.5 mm, so its heading starts at 40.2.
const Column kColumns[] = {
    {"Empresa", 0.8, "CODIGO_EMPRESA", 0.5, 11.1, HAlign::Right},
    {"Data", 13.2, "DATA", 13.2, 16.9, HAlign::Left},
    {"Chave", 40.2, "CHAVE", 31.0, 17.5, HAlign::Right},
    {"Espécie", 49.5, "ESPECIE", 49.2, 36.0, HAlign::Left},
    {"Documento", 86.5, "DOCUMENTO", 86.5, 20.6, HAlign::Left},
    {"Descrição", 108.0, "DESCRICAO_ERRO", 108.0, 85.5, HAlign::Left}, // a memo
};
constexpr Mm kListFrom = 0.3, kListTo = 202.4; // the header's lines

void pageSetup(report::Report &r)
{
    r.paperName = QStringLiteral("A4");
    r.orientation = report::Orientation::Portrait;
    r.paperSize = QSizeF(210.079, 296.863);
    r.margins = {.top = 6.35, .left = 6.35, .right = 6.35, .bottom = 19.05};
    r.allowPrintToFile = true;
    r.allowPrintToArchive = true;
    r.defaultFileFormat = QStringLiteral("PDF");
    r.showPrintDialog = true;
    r.noData = report::NoDataBehavior::BlankPage;
}

void pageHeader(Band &band, InconsistencyReport &built)
{
    band.height = 38.1;
    band.canGrow = false;

    constexpr Mm titleWidth = 120, titleEnd = 196.85;
    // The box is placed from its right edge, 196.85 - 120 = 76.85 mm, and the text is aligned
    // right, so another caption or width leaves the title's end where it is.
    label(band, titleEnd - titleWidth, 11.377, titleWidth,
          QStringLiteral("Relação Inconsistências Contabilização"), kArial14Bold, HAlign::Right);
    horizontalLine(band, kListFrom, kListTo, 18.256);

    label(band, 0.8, 20.638, 14.5, QStringLiteral("Empresa:"), kArial9Italic);
    // The dash stays until a caption is written through the pointer kept here.
    built.pplbEmpresa = &label(band, 15.61, 20.638, 113.242, QStringLiteral("-"), kArial9Italic);
    built.pplbEmpresa->name = QStringLiteral("pplbEmpresa");
    label(band, 2.1, 25.4, 13.5, QStringLiteral("Período:"), kArial9Italic);
    built.pplbPeriodo = &label(band, 15.61, 25.4, 67.733, QStringLiteral("-"), kArial9Italic);
    built.pplbPeriodo->name = QStringLiteral("pplbPeriodo");

    horizontalLine(band, kListFrom, kListTo, 32.808);
    // Headings hold accents and are read as UTF-8. Their line ends at about 33.338 + 3.387 =
    // 36.725 mm, just above the closing rule at 37.306.
    for (const Column &column : kColumns)
        label(band, column.headingX, 33.338, 20, QString::fromUtf8(column.heading), kArial8);
    horizontalLine(band, kListFrom, kListTo, 37.306);
}

void detail(Band &band)
{
    // One 8-point line needs about 3.39 mm and fits; the band has to stretch only for an error
    // text that wraps.
    band.height = 3.704;
    band.canGrow = true;
    for (const Column &column : kColumns) {
        const QRectF box(column.x, 0, column.width, lineHeight(kArial8));
        const bool memo = QLatin1String(column.field) == QLatin1String("DESCRICAO_ERRO");
        // Both arms are references and DataMemo is a kind of DataText, so the settings below reach
        // the object in the band whichever was added.
        report::DataText &text =
            memo ? band.add<report::DataMemo>(box) : band.add<report::DataText>(box);
        text.field = QLatin1String(column.field);
        text.font = kArial8;
        text.alignment = column.align;
    }
}

void pageFooter(Band &band)
{
    band.height = 5.027;
    band.canGrow = false;
    horizontalLine(band, 0, 202.1, 0);

    constexpr Mm y = 0.529;
    label(band, 0, y, 60, QStringLiteral("QUORIMEL Software"), kArial9);
    label(band, 138.4, y, 15, QStringLiteral("Emissão:"), kArial9);
    auto &issued = band.add<report::SystemVariable>(QRectF(153.7, y, 22, lineHeight(kArial9)));
    issued.kind = report::SystemVariable::Kind::PrintDateTime;
    issued.displayFormat = QStringLiteral("dd/mm/yyyy");
    issued.font = kArial9;

    label(band, 178.9, y, 9, QStringLiteral("Pag.:"), kArial9);
    // The number ends at 196.9 mm and further digits extend it leftwards, with 8 mm to fill before
    // it nears the caption, whose box ends at 187.9.
    constexpr Mm pageNoEnd = 196.9, pageNoWidth = 8;
    auto &pageNo = band.add<report::SystemVariable>(
        QRectF(pageNoEnd - pageNoWidth, y, pageNoWidth, lineHeight(kArial9)));
    pageNo.kind = report::SystemVariable::Kind::PageNumber;
    pageNo.font = kArial9;
    pageNo.alignment = HAlign::Right;
}

} // namespace

InconsistencyReport buildInconsistencyReport(report::Pipeline &rows)
{
    // The two label pointers in the result point into the report on the heap, so moving the struct
    // keeps them valid, while destroying the report leaves them dangling.
    InconsistencyReport built;
    built.report = std::make_unique<report::Report>();
    report::Report &r = *built.report;
    pageSetup(r);
    r.pipeline = &rows;
    pageHeader(r.pageHeader(), built);
    detail(r.detail());
    pageFooter(r.pageFooter());
    return built;
}

} // namespace accounting_inconsistency
