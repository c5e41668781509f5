// The report form template's export routines: a query's rows to an xlsx workbook (the writer
// XLS, or the office suite saving in the format the file name asks for), a report to PDF, and
// opening a saved spreadsheet for the user.
#include "TF_Print_Form5.h"

#include "TF_RelatorioExportar.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"
#include "platform/dbe/DateText.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Secrets.h"
#include "platform/dbe/ValueConvert.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogServices.h"
#include "platform/ui/WaitCursor.h"
#include "platform/xlsx/OfficeSuite.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

const QString kSheetName = QStringLiteral("Relatório");
const QString kCutTextNote =
    QStringLiteral("Texto cortado em 32.767 caracteres, o máximo de uma célula; o original "
                   "tinha %1.");

const QString kDoneTitle = QStringLiteral(".:: Processo Concluído ::.");
const QString kViewQuestion =
    QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
const QString kSpreadsheetFailed =
    QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: "
                   "Office ou OpenOffice.");
const QString kOverwriteQuestion =
    QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");
const QString kWarningTitle = QStringLiteral(".:: Advertência ::.");
const QString kCannotOpen =
    QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\r\nVerifique se "
                   "algum destes softwares estão instalado!");
const QString kNoOfficeSuite =
    QStringLiteral("Não foi possível iniciar o LibreOffice Calc para salvar a planilha. "
                   "Verifique se ele está instalado (programa soffice).");

// The cause of a failed export in the clerk's words, as the error dialog would show it: the
// server's message for the failure ("A pasta onde o arquivo ... seria gravado não existe."); the
// failure's own text when the server cannot be asked or has no message for it.
QString causeInWords(const std::exception &error)
{
    const QString raw = dbe::withoutSecrets(QString::fromUtf8(error.what()));
    try {
        const QString shown = GetMensagemErro(raw);
        if (!shown.trimmed().isEmpty())
            return shown;
    } catch (const std::exception &) {
        // the cause as it is
    }
    return raw;
}

bool isNumber(const dbe::Value &value)
{
    const int id = value.typeId();
    return id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int;
}

bool isMoment(const dbe::Value &value)
{
    return value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
}

// One record's field as a cell of the spreadsheet route: numbers and dates typed (0 and the
// date-time value 0 when null), every other type as the text the field shows. A value that
// its column's type does not fit (a text stored in a number column) keeps its text.
void writeFieldCell(xlsx::Worksheet &sheet, int row, int column, const dbe::Field &field)
{
    const dbe::Value value = field.value();
    switch (field.dataType()) {
    case dbe::FieldType::Float:
        if (value.isNull() || isNumber(value)) {
            sheet.writeNumber(row, column, value.isNull() ? 0.0 : value.toDouble());
            return;
        }
        break;
    case dbe::FieldType::Integer:
        if (value.isNull() || value.typeId() == QMetaType::LongLong ||
            value.typeId() == QMetaType::Int) {
            sheet.writeInteger(row, column, value.isNull() ? 0 : value.toLongLong());
            return;
        }
        break;
    case dbe::FieldType::Date:
    case dbe::FieldType::DateTime:
        if (value.isNull()) {
            sheet.writeDateSerial(row, column, 0);
            return;
        }
        if (isMoment(value)) {
            sheet.writeDateTime(row, column, dbe::valueToDateTime(value));
            return;
        }
        break;
    default:
        break;
    }
    sheet.writeText(row, column, field.displayText());
}

// The current number format without thousands separators, as numbers are typed and read.
QLocale plainNumbers()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// The field's text as the automation route reads it: numbers in the current number format
// without grouping, dates in the short date format, binary data as "(BLOB)", anything else as
// stored.
QString fieldText(const dbe::Field &field, const QLocale &numbers)
{
    const dbe::Value value = field.value();
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double)
        return numbers.toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(value))
        return numbers.toString(value.toLongLong());
    if (isMoment(value) || field.dataType() == dbe::FieldType::Blob)
        return dbe::valueDisplayText(value, field.dataType(), QString());
    return field.asString();
}

std::optional<double> readsAsNumber(const QString &text, const QLocale &numbers)
{
    bool ok = false;
    const double value = numbers.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QDateTime> readsAsDate(const QString &text)
{
    QString lenient = dbe::shortDateFormat();
    lenient.replace(QLatin1String("dd"), QLatin1String("d"))
        .replace(QLatin1String("MM"), QLatin1String("M"));
    const QDate date = QDate::fromString(text.trimmed(), lenient);
    if (!date.isValid())
        return std::nullopt;
    return dbe::wallClock(date);
}

// A cell of the automation route: a value that reads as a number becomes that number, one
// that reads as a date that date, anything else the text. Typed numbers and dates keep their
// values (their texts always read back as them).
void writeTypedCell(xlsx::Worksheet &sheet, int row, int column, const dbe::Field &field,
                    const QString &text, const QLocale &numbers)
{
    const dbe::Value value = field.value();
    if (value.isNull())
        return; // an empty text: nothing in the cell
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        sheet.writeInteger(row, column, value.toLongLong());
    else if (isNumber(value))
        sheet.writeNumber(row, column, value.toDouble());
    else if (isMoment(value))
        sheet.writeDateTime(row, column, dbe::valueToDateTime(value));
    else if (const auto number = readsAsNumber(text, numbers))
        sheet.writeNumber(row, column, *number);
    else if (const auto date = readsAsDate(text))
        sheet.writeDateTime(row, column, *date);
    else
        sheet.writeText(row, column, text);
}

} // namespace

QWidget *TF_Print_Form5::messageParent()
{
    // The export dialog runs the routines on a template instance that is never shown.
    return isVisible() ? this : QApplication::activeWindow();
}

void TF_Print_Form5::exportar_relatorio(dbe::Query *Q_Registro, report::Report *ppRelatorio,
                                        int NumeroTotalColunas)
{
    F_RelatorioExportar = TF_Single_Form5::create<TF_RelatorioExportar>(m_app);
    m_app.own(F_RelatorioExportar);
    struct Release
    {
        ~Release()
        {
            TF_RelatorioExportar *dialog = F_RelatorioExportar;
            F_RelatorioExportar = nullptr;
            delete dialog;
        }
    } release;
    F_RelatorioExportar->Q_Registro = Q_Registro;
    F_RelatorioExportar->ppRelatorio = ppRelatorio;
    F_RelatorioExportar->NumeroTotalColunas = NumeroTotalColunas;
    F_RelatorioExportar->exec();
}

xlsx::Worksheet &TF_Print_Form5::xlsSheet1()
{
    if (XLS.worksheetCount() == 0) {
        XLS.setCutTextNote(kCutTextNote);
        XLS.addWorksheet();
    }
    return XLS.worksheet(0);
}

void TF_Print_Form5::exportar_excel2(dbe::Query *Q_Registro, const QString &caminho)
{
    try {
        xlsx::Worksheet &sheet = xlsSheet1();
        sheet.clearCells();
        XLS.setFileName(caminho);
        XLS.addWorksheet();
        sheet.setName(kSheetName);
        if (!Q_Registro)
            throw std::invalid_argument("there are no rows to export");
        Q_Registro->first();
        const int fields = Q_Registro->fieldCount();
        for (int k = 0; k < fields; ++k)
            sheet.writeText(0, k, Q_Registro->field(k).displayName());
        int row = 0;
        while (!Q_Registro->eof()) {
            ++row;
            for (int k = 0; k < fields; ++k)
                writeFieldCell(sheet, row, k, Q_Registro->field(k));
            Q_Registro->next();
        }
        XLS.save();
        if (ui::showMessage(kViewQuestion, ui::MessageIcon::Question,
                            int(ui::MessageButton::Yes) | int(ui::MessageButton::No), kDoneTitle,
                            messageParent()) == ui::MessageButton::Yes)
            abrir_planilha(XLS.fileName());
    } catch (const std::exception &error) {
        // The routine's message, then on a line of its own what happened.
        qWarning("spreadsheet export to %s failed: %s", qPrintable(caminho), error.what());
        ui::showMessage(kSpreadsheetFailed + QStringLiteral("\r\n") + causeInWords(error),
                        ui::MessageIcon::Information, int(ui::MessageButton::Ok), QString(),
                        messageParent());
    }
}

void TF_Print_Form5::exportar_pdf(report::Report *ppRelatorio, const QString &caminho)
{
    if (QFileInfo::exists(caminho) &&
        ui::showMessage(kOverwriteQuestion, ui::MessageIcon::Warning,
                        int(ui::MessageButton::Yes) | int(ui::MessageButton::No), QString(),
                        messageParent()) != ui::MessageButton::Yes)
        return;
    if (!ppRelatorio)
        throw std::invalid_argument("there is no report to export");
    ppRelatorio->deviceType = QStringLiteral("PDFFile");
    ppRelatorio->outputFileName = caminho;
    ppRelatorio->showPrintDialog = false;
    report::print(*ppRelatorio, messageParent());
    ui::showMessage(kExported, ui::MessageIcon::Information, int(ui::MessageButton::Ok), QString(),
                    messageParent());
}

void TF_Print_Form5::exportar_excel(dbe::Query *Q_Registro, const QString &caminho,
                                    int NumeroTotalColunas)
{
    if (QFileInfo::exists(caminho) &&
        ui::showMessage(kOverwriteQuestion, ui::MessageIcon::Warning,
                        int(ui::MessageButton::Yes) | int(ui::MessageButton::No), QString(),
                        messageParent()) != ui::MessageButton::Yes)
        return;
    if (xlsx::OfficeSuite::program().isEmpty())
        throw std::runtime_error(kNoOfficeSuite.toStdString());
    if (!Q_Registro)
        throw std::invalid_argument("there are no rows to export");

    xlsx::Workbook book; // this call's own, as a new instance of the program would have
    xlsx::Worksheet &sheet = book.addWorksheet();
    const int fields = Q_Registro->fieldCount();
    const int columns =
        NumeroTotalColunas <= 0 || NumeroTotalColunas > fields ? fields : NumeroTotalColunas;
    const QLocale numbers = plainNumbers();

    ui::WaitCursor hourglass;
    Q_Registro->first();
    for (int j = 1; !Q_Registro->eof(); ++j, Q_Registro->next()) {
        for (int i = 1; i <= columns; ++i) {
            const dbe::Field field = Q_Registro->field(i - 1);
            if (j == 1) {
                const QString title = field.displayName();
                if (sheet.columnWidth(i - 1) < title.size())
                    sheet.setColumnWidth(i - 1, title.size() + 3);
                sheet.writeText(0, i - 1, title);
            }
            const QString text = fieldText(field, numbers);
            if (!field.isNull() && sheet.columnWidth(i - 1) < text.size())
                sheet.setColumnWidth(i - 1, text.size() + 10);
            writeTypedCell(sheet, j, i - 1, field, text, numbers);
        }
    }
    QTemporaryDir work;
    if (!work.isValid())
        throw std::runtime_error(QStringLiteral("cannot create a temporary folder: %1")
                                     .arg(work.errorString())
                                     .toStdString());
    const QString source = work.filePath(QStringLiteral("planilha.xlsx"));
    book.save(source);
    xlsx::OfficeSuite::saveAs(source, caminho);
    ui::showMessage(kExported, ui::MessageIcon::Information, int(ui::MessageButton::Ok), QString(),
                    messageParent());
}

void TF_Print_Form5::abrir_planilha(const QString &caminho)
{
    try {
        abrir_excel(caminho);
        return;
    } catch (const std::exception &) {
    }
    try {
        abrir_openoffice(caminho);
        return;
    } catch (const std::exception &) {
    }
    ui::showMessage(kCannotOpen, ui::MessageIcon::Warning, int(ui::MessageButton::Ok),
                    kWarningTitle, messageParent());
}

void TF_Print_Form5::abrir_excel(const QString &caminho)
{
    if (!ui::DialogServices::instance().openDocument(caminho))
        throw std::runtime_error("the desktop has no program that opens " + caminho.toStdString());
    ExcelApp = caminho;
}

void TF_Print_Form5::abrir_openoffice(const QString &caminho)
{
    const QString program = xlsx::OfficeSuite::program();
    if (program.isEmpty())
        throw std::runtime_error("the office suite is not installed");
    if (!xlsx::OfficeSuite::showsDocuments())
        throw std::runtime_error("the office suite is installed without a user interface");
    const QStringList arguments = xlsx::OfficeSuite::viewArguments(caminho);
    if (!ui::DialogServices::instance().startProgram(program, arguments))
        throw std::runtime_error("cannot start " + program.toStdString());
    OpenOffice = program;
    DocOpenOffice = arguments.last();
}
