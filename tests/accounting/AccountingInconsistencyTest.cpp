// The accounting inconsistency window over a real database, and its report read back from the
// PDF that printing writes.
#include "module/ModuleFixture.h"
#include "origin_map/PdfText.h"

#include "data/ModuleGlobals.h"
#include "module/Module.h"
#include "platform/dbe/sqlite/SqliteExtension.h"
#include "platform/report/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryTableModel.h"
#include "reports/accounting_inconsistency/TF_ProcessarContabilizacaoInconsistencia.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QToolTip>
#include <memory>

using namespace moduletest;

namespace {

// One row for record(). The fixed texts are literals; the description is a QString because words()
// builds some of them at run time.
struct Inconsistency
{
    int empresa;
    // ISO text, year first. It is bound as it stands, and the window and report show it as
    // day/month/year.
    const char *data;
    int chave;
    const char *especie;
    const char *documento;
    QString descricao;
};

// Words of `count` letters each, numbered, so that a cut or a lost word shows.
QString words(int count)
{
    // Each word is "palavra" and a number padded to four digits, 11 characters, so the joined text
    // has 12 * count - 1 of them: 479 for words(40). The width stays even up to 9999 words.
    QStringList list;
    for (int n = 1; n <= count; ++n)
        list << QStringLiteral("palavra%1").arg(n, 4, 10, QLatin1Char('0'));
    return list.join(QLatin1Char(' '));
}

// Whether a line holds `text`.
bool anyLine(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return line.contains(text); });
}

// Sets up one host session, a fixed clock and company 1 for each test. Tests then work in the
// order record(), createForm(), print(), because the form's fields and rows are checked straight
// after its creation.
class AccountingInconsistency : public ModuleFixture
{
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process and is copied by each QLocale() when it
        // is made, so it is set before the base fixture builds anything.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); // the users' desks
        ModuleFixture::SetUp();
        // Pins the server's date, so that the period printed in the reports can be compared as
        // fixed text: 10/03/2026 a 10/03/2026.
        dbe::sqlite::setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); });
        openHost();
        // Mixed case and accents on purpose: the window test checks what upper-casing does to
        // them.
        hostExec(QStringLiteral("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL)"
                                " VALUES (1, 'Frigorífico São Jorge ltda')"));
        // Needs the open session, and comes before any form is created.
        module::DBSync(hostSession->handle());
    }

    void TearDown() override
    {
        // The locale is given back last, so the base fixture is still taken down under the one it
        // was set up with.
        ModuleFixture::TearDown();
        QLocale::setDefault(QLocale::system());
    }

    // Inserts the rows one by one in the order given. The window test relies on that order for
    // rows of the same day and kind.
    void record(const QList<Inconsistency> &rows)
    {
        for (const Inconsistency &row : rows)
            hostExec(QStringLiteral("INSERT INTO ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"
                                    " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO,"
                                    " DESCRICAO_ERRO) VALUES (:empresa, :data, :chave, :especie,"
                                    " :documento, :descricao)"),
                     {{QStringLiteral("empresa"), row.empresa},
                      {QStringLiteral("data"), QString::fromLatin1(row.data)},
                      {QStringLiteral("chave"), row.chave},
                      {QStringLiteral("especie"), QString::fromUtf8(row.especie)},
                      {QStringLiteral("documento"), QString::fromUtf8(row.documento)},
                      {QStringLiteral("descricao"), row.descricao}});
    }

    void setCompany(int company)
    {
        // Bound as a double, the numeric type that the PostgreSQL routine of this name also takes.
        hostExec(QStringLiteral("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;"),
                 {{QStringLiteral("empresa"), double(company)}});
    }

    // The caller owns the form. As a local of the test body it is destroyed before TearDown()
    // runs. Rows, clock and company must be set before this call.
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> createForm()
    {
        return std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia>(
            TF_ProcessarContabilizacaoInconsistencia::create(module::application()));
    }

    // Prints through "&Imprime" and the print dialog, to a PDF file, and reads it back.
    QList<fixture::PdfPage> print(TF_ProcessarContabilizacaoInconsistencia &form)
    {
        const QString pdf = dir.filePath(QStringLiteral("inconsistencias.pdf"));
        // The answer must be in place before the click, since the print dialog is met while the
        // click is being handled.
        services.setPrintAnswer(true, 0, 0, pdf);
        QTest::mouseClick(form.B_Imprime, Qt::LeftButton);
        // Expects exactly one request, so a test can call this helper once. EXPECT and not ASSERT,
        // because an ASSERT returns without a value and this function returns pages.
        EXPECT_EQ(services.printRequests().size(), 1);
        EXPECT_TRUE(services.messages().isEmpty());
        return fixture::readPdf(pdf);
    }
};

TEST_F(AccountingInconsistency, WindowListsTheRecordedInconsistencies)
{
    const QString longText = words(40); // 40 x 12 characters, over 250
    // Recorded out of order and for two companies, so that neither the sorting nor the listing of
    // all companies can pass by chance.
    record({
        {1, "2026-03-10", 30, "NF SAÍDA", "D3", longText},
        {1, "2026-03-09", 20, "NF ENTRADA", "D2", "sem histórico"},
        {1, "2026-03-10", 10, "NF ENTRADA", "D1", "conta inexistente"},
        {1, "2026-03-10", 11, "NF ENTRADA", "D4", "centro de custo"},
        {2, "2026-03-10", 12, "NF ENTRADA", "D0", "plano bloqueado"},
    });
    // The period reads the server's date twice: across midnight, two dates.
    int reads = 0;
    // The first read gives 10 March, 23:59:59, and later ones 11 March. It is installed after the
    // rows and just before the form, so that the form's own first read is the one counted as 1.
    dbe::sqlite::setClock([&reads] {
        return ++reads == 1 ? QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59))
                            : QDateTime(QDate(2026, 3, 11), QTime(0, 0, 0));
    });
    auto form = createForm();

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(form->size(), QSize(885, 560));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Only the ASCII letters are raised: "í" and "ã" keep their small form.
    EXPECT_EQ(form->sEmpresaContabil, QStringLiteral("FRIGORíFICO SãO JORGE LTDA"));
    EXPECT_EQ(form->sPeriodoContabil, QStringLiteral("10/03/2026 a 11/03/2026"));
    EXPECT_EQ(form->B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(form->B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));

    // Six columns, captions and widths as designed, titles centred, the rest for the text.
    ui::DataGrid &grid = *form->cxGrid1;
    ui::QueryTableModel &model = *form->DS_Inconsistencia;
    QStringList titles, fields;
    for (int column = 0; column < model.columnCount(); ++column) {
        titles << model.headerData(column, Qt::Horizontal).toString();
        fields << model.fieldName(column);
    }
    EXPECT_EQ(titles,
              (QStringList{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"}));
    EXPECT_EQ(fields, (QStringList{"CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO",
                                   "DESCRICAO"}));
    // The sixth column is left out: it stretches, so its width follows from the window's and not
    // from a designed value.
    const QList<int> widths = {grid.columnWidth(0), grid.columnWidth(1), grid.columnWidth(2),
                               grid.columnWidth(3), grid.columnWidth(4)};
    EXPECT_EQ(widths, (QList<int>{76, 74, 69, 126, 146}));
    EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());
    EXPECT_EQ(grid.horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);

    // By day, then kind; rows of the same day and kind in the database's order.
    QStringList documents;
    for (int row = 0; row < model.rowCount(); ++row)
        documents << model.index(row, 4).data().toString();
    // D2 is of the 9th. On the 10th "NF ENTRADA" comes before "NF SAÍDA", so D1, D4 and D0 follow
    // as inserted, and D3, recorded first, is last.
    EXPECT_EQ(documents, (QStringList{"D2", "D1", "D4", "D0", "D3"}));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("09/03/2026"));
    // The grid shows the first 250 characters of an error text.
    EXPECT_EQ(model.index(4, 5).data().toString(), longText.left(250));
    // Counts the rows of both companies, four of company 1 and one of company 2.
    EXPECT_EQ(form->cxGrid1Footer->text(), QStringLiteral("Total:5"));

    // Esc closes it, through the template's "&Sair".
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Qt matches shortcuts against the active window, so the key press has to wait until this one
    // is active.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Sent to the grid, not the form, to show that the key also works while the grid has it.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

// A description the grid's column cuts shows whole (its 250 characters) as a tool tip; a text
// that fits shows none.
TEST_F(AccountingInconsistency, ACutDescriptionShowsWholeAsAToolTip)
{
    const QString longText = words(40);
    record({{1, "2026-03-09", 20, "NF ENTRADA", "D2", "sem histórico"},
            {1, "2026-03-10", 30, "NF SAÍDA", "D3", longText}});
    auto form = createForm();
    // The cells need their laid-out geometry: hover() aims at the centre of a cell's visible
    // rectangle.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ui::DataGrid &grid = *form->cxGrid1;
    // Sends the help event to the viewport, where item views receive it, and returns the tip as
    // plain text, or an empty string when none is showing. The tip may be rich text, hence the way
    // through fromHtml.
    const auto hover = [&](int row, int column) {
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible()
                   ? QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText()
                   : QString();
    };
    // The cells without a tip come first: a tip still showing from the long text would make
    // isVisible() true for them.
    EXPECT_EQ(hover(0, 5), QString()) << "a text that fits";
    EXPECT_EQ(hover(1, 0), QString()) << "a number that fits";
    EXPECT_EQ(hover(1, 5), longText.left(250));
    // The tool tip is shared by the whole application, so it is not left up for the next test.
    QToolTip::hideText();
}

TEST_F(AccountingInconsistency, PrintedReportHasTheHeaderAndTheWholeErrorText)
{
    const QString text600 = words(50); // 50 x 12 - 1 = 599 characters, wrapped over lines
    ASSERT_GE(text600.size(), 599);
    // The second text has an empty line between its two sentences, for the spacing check further
    // down.
    record(
        {{3, "2026-03-10", 42, "NF ENTRADA", "123456", text600},
         {3, "2026-03-10", 43, "NF ENTRADA", "123457", "Conta sem plano\n\nVerifique o cadastro"}});
    setCompany(0); // a session without a company prints "<Todas>"
    auto form = createForm();
    const QList<fixture::PdfPage> pages = print(*form);

    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pages[0].lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Relação Inconsistências Contabilização")))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Empresa: <Todas>")))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Período: 10/03/2026 a 10/03/2026")))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Empresa Data Chave Espécie Documento Descrição")))
        << lines.join("\n").toStdString();
    // Title ends at 196.85 mm from the left margin.
    const fixture::Word *title = pages[0].find(QStringLiteral("Contabilização"));
    ASSERT_TRUE(title);
    // 6.35 mm of margin and 196.85 mm make 203.2 mm from the page's left edge, give or take 1 mm.
    EXPECT_NEAR(title->box.right(), 6.35 + 196.85, 1.0);

    // The error text printed whole, over several lines of its column.
    QStringList memo;
    int memoLines = 0;
    // Reads from 113.35 mm rightwards, which leaves out the columns before the description.
    // Without that, the first line would begin with the company number and fail the test for
    // "palavra".
    for (const QString &line : pages[0].lines(6.35 + 107)) {
        if (!line.startsWith(QLatin1String("palavra")))
            continue;
        memo << line;
        ++memoLines;
    }
    // Joining the lines with single spaces gives the text back only if wrapping lost, cut or
    // repeated no word.
    EXPECT_EQ(memo.join(QLatin1Char(' ')), text600);
    EXPECT_GT(memoLines, 3);
    EXPECT_TRUE(anyLine(lines, QStringLiteral("3 10/03/2026 42 NF ENTRADA 123456 palavra0001")))
        << lines.join("\n").toStdString();

    // An empty line of an error text stays.
    const fixture::Word *first = pages[0].find(QStringLiteral("Conta"));
    const fixture::Word *third = pages[0].find(QStringLiteral("Verifique"));
    ASSERT_TRUE(first && third);
    // Two line steps of 3.4 mm are 6.8 mm. The tolerance accepts 6.0 to 7.6, so a dropped empty
    // line, at 3.4 mm, would fail.
    EXPECT_NEAR(third->box.top() - first->box.top(), 2 * 3.4, 0.8);

    // The footer.
    const QString footer = lines.last();
    // Only the two ends of the footer are compared; what is printed after "Emissão:" is left open.
    EXPECT_TRUE(footer.startsWith(QStringLiteral("QUORIMEL Software Emissão: ")))
        << footer.toStdString();
    EXPECT_TRUE(footer.endsWith(QLatin1String(" Pag.: 1"))) << footer.toStdString();
}

// An error text longer than a page continues on the next ones, under the page header and
// above the footer of each.
TEST_F(AccountingInconsistency, LongErrorTextContinuesOnTheNextPages)
{
    const QString longText = words(2000);
    // The second row is a day later, so it sorts after the long text and must turn up on the last
    // page. Its date lies outside the printed period, and it is listed all the same.
    record({{1, "2026-03-10", 1, "NF ENTRADA", "1", longText},
            {1, "2026-03-11", 2, "NF ENTRADA", "2", "depois"}});
    auto form = createForm();
    const QList<fixture::PdfPage> pages = print(*form);

    // Three pages at least, so that one page in the middle both takes up the text and passes it
    // on.
    ASSERT_GE(pages.size(), 3);
    constexpr double headerBottom = 6.35 + 38.1 - 0.01; // pdftotext rounds
    // Comes to 272.786 mm; with the header's 44.44 mm, every word of the error text must lie
    // between the two.
    constexpr double footerTop = 296.863 - 19.05 - 5.027;
    QStringList memo;
    for (int page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page + 1);
        const QStringList lines = pages[page].lines();
        EXPECT_EQ(lines.first(), QStringLiteral("Relação Inconsistências Contabilização"));
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Pag.: %1").arg(page + 1)));
        for (const fixture::Word &word : pages[page].words) {
            if (!word.text.startsWith(QLatin1String("palavra")))
                continue;
            EXPECT_GT(word.box.top(), headerBottom) << word.text.toStdString();
            EXPECT_LT(word.box.bottom(), footerTop) << word.text.toStdString();
        }
        for (const QString &line : pages[page].lines(6.35 + 107))
            if (line.startsWith(QLatin1String("palavra")))
                memo << line;
    }
    // Collected over all pages in order, so a word lost or printed twice at a page break shows
    // here.
    EXPECT_EQ(memo.join(QLatin1Char(' ')), longText);
    EXPECT_TRUE(anyLine(pages.last().lines(), QStringLiteral("11/03/2026 2 NF ENTRADA 2 depois")));
}

} // namespace
