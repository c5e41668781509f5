// The multi-select lookup of the report filters: the keys it returns in single and multiple
// selection, marks kept in the client copy of the rows, the active-flag filter and its colours,
// the column binding, and the parameters reset after every use.
#include "LookupFixture.h"

#include "data/ModuleGlobals.h"
#include "data/ModuleSettings.h"
#include "lookup/TF_PesquisaGlobal5Report.h"
#include "platform/dbe/Query.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

using lookuptest::LookupFixture;

namespace {

// The defaults return the first column and search the second, ID_CIDADE and DESCRICAO for kTowns.
// With marks, ResultField does not count SEL: for kMarkedTowns 1 is ID_CIDADE and 2 is DESCRICAO.
TParametrosPesquisa params(const QString &sql, bool multiple, int resultField = 1,
                           int defaultField = 2)
{
    TParametrosPesquisa p;
    p.Sql = sql;
    p.utilizaMultiplasSelecao = multiple;
    p.ResultField = resultField;
    p.DefaultField = defaultField;
    return p;
}

// Compares with the values the dialog puts back after each use, so that settings of one caller do
// not reach the next one through the shared parametrosPesquisa.
bool isReset(const TParametrosPesquisa &p)
{
    return p.Sql.isEmpty() && p.ResultField == QVariant(1) && p.DefaultField == QVariant(2) &&
           p.DefaultOperator == QVariant(3) && p.nomeCampoAtivo.isEmpty() &&
           p.Style == pgWordSearch && !p.utilizaMultiplasSelecao;
}

const QString kTowns =
    QStringLiteral("SELECT ID_CIDADE, DESCRICAO, UF FROM ZORVA_FIN.CIDADE ORDER BY ID_CIDADE");
// SEL is 1 only for Goiânia (ID 12), a mark the caller sets in advance. The order by ID fixes the
// rows: 0 is 10, 1 is 11, 2 is 12 and 3 is 13, and the tests pick rows by these positions.
const QString kMarkedTowns =
    QStringLiteral("SELECT CASE WHEN UF = 'GO' THEN 1 ELSE 0 END AS SEL, ID_CIDADE, DESCRICAO "
                   "FROM ZORVA_FIN.CIDADE ORDER BY ID_CIDADE");

} // namespace

// Wraps the single global dialog so that a test only states parameters and user actions. Each use
// goes through open(); the controls are found by object name.
class MultiSelectLookup : public LookupFixture
{
public: // the table rows of a test act through these
    using LookupFixture::press;
    TF_PesquisaGlobal5Report &dialog() { return *F_PesquisaGlobal5Report; }
    template <class T> T *child(const char *name)
    {
        T *found = dialog().findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    ui::DataGrid *grid() { return child<ui::DataGrid>("cxGrid1DBTableView1"); }
    QAbstractItemModel *model() { return grid()->model(); }
    // Titles of the columns the grid shows.
    QStringList shownTitles()
    {
        QStringList titles;
        for (int i = 0; i < model()->columnCount(); ++i)
            if (!grid()->isColumnHidden(i))
                titles << model()->headerData(i, Qt::Horizontal).toString();
        return titles;
    }
    // The parameters go in first, then the callback is armed, then Open() blocks until the dialog
    // ends. A null during arms nothing: for a dialog that ends by itself, a waiting timer would
    // fire in the next modal dialog instead.
    std::optional<QStringList> open(const TParametrosPesquisa &p, std::function<void()> during)
    {
        dialog().parametrosPesquisa = p;
        if (during)
            whileModal(std::move(during));
        return dialog().Open();
    }
    // Sets the check state of column 0 through the model, the role a view uses for a click on a
    // check box.
    void tick(int row, bool on)
    {
        model()->setData(model()->index(row, 0), on ? Qt::Checked : Qt::Unchecked,
                         Qt::CheckStateRole);
    }
};

TEST_F(MultiSelectLookup, SingleSelectionReturnsTheCurrentRowsKey)
{
    QStringList titles;
    bool marksShown = true;
    const auto keys = open(params(kTowns, false), [&] {
        titles = shownTitles();
        marksShown = child<QWidget>("pnlMultiplasSelecao")->isVisible();
        EXPECT_EQ(child<QComboBox>("ComboBox1")->currentText(), QStringLiteral("DESCRICAO"));
        EXPECT_EQ(child<QComboBox>("ComboBox2")->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>("Word_Search"));
        // Row 2 of kTowns is Goiânia, whose ID 12 is the key expected below.
        grid()->setCurrentIndex(model()->index(2, 1));
        press(grid(), Qt::Key_Return);
    });
    EXPECT_EQ(keys, QStringList{QStringLiteral("12")});
    EXPECT_EQ(titles, QStringList({"ID_CIDADE", "DESCRICAO", "UF"}));
    EXPECT_FALSE(marksShown);
    EXPECT_TRUE(isReset(dialog().parametrosPesquisa));
    EXPECT_FALSE(dialog().Query->isOpen());

    // A statement of one row confirms itself when the dialog shows: no user action.
    EXPECT_EQ(open(params(QStringLiteral("SELECT ID_CIDADE, DESCRICAO FROM ZORVA_FIN.CIDADE "
                                         "WHERE UF = 'SP'"),
                          false),
                   nullptr),
              QStringList{QStringLiteral("13")});
}

// What comes back, by how the dialog ends and what is marked.
TEST_F(MultiSelectLookup, MarksAndTheResultList)
{
    // std::nullopt means that the user gave up, an empty list that the user confirmed with nothing
    // marked; callers can tell the two apart.
    struct Case
    {
        const char *name;
        QString sql;
        int resultField;
        std::function<void(MultiSelectLookup &)> act; // null: the dialog ends by itself
        std::optional<QStringList> keys;
    } cases[] = {
        {"the caller's marks", kMarkedTowns, 1,
         [](MultiSelectLookup &t) { t.child<QAbstractButton>("B_OK")->click(); },
         QStringList{"12"}},
        {"several rows, none marked: an empty list", kMarkedTowns, 1,
         [](MultiSelectLookup &t) {
             t.child<QAbstractButton>("b_DesmarcarTodos")->click();
             t.child<QAbstractButton>("B_OK")->click();
         },
         QStringList{}},
        {"all marked, the column after SEL given", kMarkedTowns, 2,
         [](MultiSelectLookup &t) {
             t.child<QAbstractButton>("b_SelecionarTodos")->click();
             t.child<QAbstractButton>("B_OK")->click();
         },
         QStringList{"Campo Grande", "Cuiabá", "Goiânia", "São Paulo"}},
        {"ticked by the user, then inverted", kMarkedTowns, 1,
         [](MultiSelectLookup &t) {
             t.tick(0, true);
             t.child<QAbstractButton>("b_InverterSelecao")->click(); // 10 and 12 off, 11, 13 on
             t.child<QAbstractButton>("B_OK")->click();
         },
         QStringList{"11", "13"}},
        {"a double click marks its row and confirms", kMarkedTowns, 1,
         [](MultiSelectLookup &t) {
             // Row 3 has ID 13. The caller's mark on 12 stays, so both keys come back.
             t.grid()->setCurrentIndex(t.model()->index(3, 1));
             // The signal is emitted directly, so the test does not depend on where the row is
             // drawn.
             emit t.grid()->doubleClicked(t.model()->index(3, 1));
         },
         QStringList{"12", "13"}},
        {"one row, not marked: that row",
         QStringLiteral("SELECT 0 AS SEL, ID_CIDADE FROM ZORVA_FIN.CIDADE WHERE UF = 'MT'"), 1,
         nullptr, QStringList{"11"}},
        {"cancelled: no list", kMarkedTowns, 1,
         [](MultiSelectLookup &t) { t.press(t.grid(), Qt::Key_Escape); }, std::nullopt},
        {"closed: no list", kMarkedTowns, 1, [](MultiSelectLookup &t) { t.dialog().close(); },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stays null when the case has no action, since a lambda around an empty act would arm a
        // timer and then throw when called.
        std::function<void()> during;
        if (c.act)
            during = [&] { c.act(*this); };
        EXPECT_EQ(open(params(c.sql, true, c.resultField, 1), during), c.keys);
        EXPECT_TRUE(isReset(dialog().parametrosPesquisa));
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(MultiSelectLookup, MarksStayInTheClientCopyOfTheRows)
{
    // A real table with its own SEL column, so that a mark written back to the database would show
    // in the sum at the end.
    exec(QStringLiteral("CREATE TABLE MARCA_TESTE (SEL INTEGER, ID INTEGER, NOME VARCHAR(20))"));
    exec(QStringLiteral("INSERT INTO MARCA_TESTE VALUES (0, 1, 'a'), (0, 2, 'b'), (0, 3, 'c')"));
    QString firstTitle = QStringLiteral("?");
    const auto keys =
        open(params(QStringLiteral("SELECT SEL, ID, NOME FROM MARCA_TESTE"), true), [&] {
            firstTitle = model()->headerData(0, Qt::Horizontal).toString();
            tick(1, true);
            child<QAbstractButton>("B_OK")->click();
        });
    EXPECT_EQ(keys, QStringList{QStringLiteral("2")});
    EXPECT_EQ(firstTitle, QString());
    EXPECT_EQ(column(QStringLiteral("SELECT SUM(SEL) FROM MARCA_TESTE")),
              QStringList{QStringLiteral("0")});
}

// The active flag: which rows each state of the check boxes shows, and in which colour.
TEST_F(MultiSelectLookup, ActiveAndInactiveCheckBoxes)
{
    // Lots 1 and 3 are active, 2 and 4 inactive. The dialog starts with active only; the clicks
    // then give both, inactive only and neither. The last is answered with a message, and rows 2
    // and 4 of the step before stay.
    struct Step
    {
        const char *click; // the check box the user clicks; null: as shown
        QStringList rows;  // "id colour"
        bool message;
    } steps[] = {
        {nullptr, {"1 black", "3 black"}, false},
        {"chkInativos", {"1 black", "2 red", "3 black", "4 red"}, false},
        {"chkAtivos", {"2 red", "4 red"}, false},
        {"chkInativos", {"2 red", "4 red"}, true}, // neither: the grid keeps its rows
    };
    QList<QStringList> seen;
    QList<int> messages;
    bool inactiveChecked = true;
    open(params(QStringLiteral("SELECT ID_LOTE, DESCRICAO, ATIVO FROM LOTE_TESTE "
                               "ORDER BY ID_LOTE"),
                false),
         [&] {
             EXPECT_TRUE(child<QWidget>("pnlAtivo")->isVisible());
             // ATIVO drives the filter and the colour but is not shown as a column.
             EXPECT_EQ(shownTitles(), QStringList({"ID_LOTE", "DESCRICAO"}));
             for (const Step &step : steps) {
                 if (step.click)
                     child<QCheckBox>(step.click)->click();
                 // The ID comes from column 0 and the colour from column 1's text colour, so "2
                 // red" is lot 2, inactive.
                 QStringList rows;
                 for (int row = 0; row < model()->rowCount(); ++row)
                     rows << model()->index(row, 0).data().toString() + u' ' +
                                 (model()->index(row, 1).data(Qt::ForegroundRole).value<QColor>() ==
                                          QColor(Qt::red)
                                      ? "red"
                                      : "black");
                 seen << rows;
                 // The count so far, not per step: only the last click adds one.
                 messages << int(services.messages().size());
             }
             inactiveChecked = child<QCheckBox>("chkInativos")->isChecked();
             press(grid(), Qt::Key_Escape);
         });
    ASSERT_EQ(seen.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seen[i], steps[i].rows) << "step " << i;
    EXPECT_EQ(messages, QList<int>({0, 0, 0, 1}));
    EXPECT_EQ(services.messages().last().text,
              QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
    EXPECT_EQ(services.messages().last().icon, ui::MessageIcon::Information);
    // The refused click is not undone: the box stays off after the message.
    EXPECT_FALSE(inactiveChecked);
}

// INATIVOS contains ATIVO, and here it stands only in an SQL comment: the dialog looks at the text
// of the statement, not at its columns.
TEST_F(MultiSelectLookup, TheWordAtivoAnywhereTurnsTheFilterOn)
{
    bool filter = false;
    open(params(QStringLiteral("SELECT ID_ENTIDADE, NOME FROM ZORVA_VEN.ENTIDADE "
                               "/* sem INATIVOS */"),
                false),
         [&] {
             filter = child<QWidget>("pnlAtivo")->isVisible();
             press(grid(), Qt::Key_Escape);
         });
    EXPECT_TRUE(filter);
    // The statement has no column ATIVO: the search the dialog runs on showing fails, is
    // reported, and the dialog still shows.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QLatin1String("ATIVO"))) << failures[0].toStdString();
}

// Failures while preparing or collecting are absorbed: nothing is shown, the parameters are
// reset, and the caller gets what there was.
TEST_F(MultiSelectLookup, FailuresAreAbsorbed)
{
    // Besides SEL this has eleven columns, the same C2 to C12 as the next statement. One row would
    // normally confirm itself and return a key, so std::nullopt shows that the dialog gave up.
    const QString twelve = QStringLiteral("SELECT 1 AS SEL, 2 AS C2, 3 AS C3, 4 AS C4, 5 AS C5, "
                                          "6 AS C6, 7 AS C7, 8 AS C8, 9 AS C9, 10 AS C10, "
                                          "11 AS C11, 12 AS C12 FROM DUAL");
    const QString eleven = QStringLiteral("SELECT 2 AS C2, 3 AS C3, 4 AS C4, 5 AS C5, 6 AS C6, "
                                          "7 AS C7, 8 AS C8, 9 AS C9, 10 AS C10, 11 AS C11, "
                                          "12 AS C12 FROM DUAL");
    // No callback is passed, so Open() has to return by itself; if the dialog were shown and
    // waited, the test would hang.
    EXPECT_EQ(open(params(twelve, true), nullptr), std::nullopt);
    EXPECT_TRUE(isReset(dialog().parametrosPesquisa));
    EXPECT_EQ(open(params(eleven, false), nullptr), std::nullopt);
    EXPECT_EQ(open(params(QStringLiteral("SELECT NOPE FROM DUAL"), false), nullptr), std::nullopt);
    EXPECT_TRUE(isReset(dialog().parametrosPesquisa));

    // A null key ends the collecting: the keys before it come back.
    const auto keys = open(params(QStringLiteral("SELECT 1 AS SEL, ID_ENTIDADE, FANTASIA "
                                                 "FROM ZORVA_VEN.ENTIDADE ORDER BY ID_ENTIDADE"),
                                  true, 2, 1),
                           [&] { child<QAbstractButton>("B_OK")->click(); });
    // Owners 1, 2 and 3 have a FANTASIA, owner 4 has null. Owners 5 and 6 have one too, yet are
    // missing, because the collecting stopped at 4.
    EXPECT_EQ(keys, QStringList({"Fazenda Boa Vista", "Sítio São João", "Estância Sul"}));
    EXPECT_TRUE(isReset(dialog().parametrosPesquisa));
    // Confirming an empty result in single selection: an empty list.
    const auto none = open(params(QStringLiteral("SELECT ID_CIDADE, DESCRICAO FROM "
                                                 "ZORVA_FIN.CIDADE WHERE 1 = 0"),
                                  false),
                           [&] { child<QAbstractButton>("B_OK")->click(); });
    EXPECT_EQ(none, QStringList());
    EXPECT_TRUE(services.messages().isEmpty());
    // The unknown column NOPE must not reach the module's handler either, unlike the search that
    // fails on a missing ATIVO.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(MultiSelectLookup, KeysAsTextAndColumnsOfEachUse)
{
    // 2.0 loses its decimals while 2.5 keeps them. A null key marks the date row, whose expected
    // text comes from module::formatShortDate and not from a fixed string.
    struct Case
    {
        const char *expression;
        const char *key;
    } cases[] = {
        {"'abc'", "abc"}, {"42", "42"}, {"2.0", "2"},
        {"2.5", "2.5"},   {"-7", "-7"}, {"DATE '2024-03-05'", nullptr},
    };
    // Each statement has one row, so the dialog confirms itself and needs no callback.
    for (const Case &c : cases)
        EXPECT_EQ(open(params(QStringLiteral("SELECT %1 AS K, 'x' AS N FROM DUAL")
                                  .arg(QLatin1String(c.expression)),
                              false, 1, 1),
                       nullptr),
                  QStringList{c.key ? QString::fromUtf8(c.key)
                                    : module::formatShortDate(QDate(2024, 3, 5))})
            << c.expression;

    // A use with more columns than the one before shows them all; past three they are sized to
    // their content.
    QStringList small, wide;
    // The narrow statement has to run first: columns still hidden or missing from that use would
    // then show up in the wide one.
    QHeaderView::ResizeMode smallMode{}, wideMode{};
    for (auto [sql, titles, mode] :
         {std::tuple{kMarkedTowns, &small, &smallMode},
          std::tuple{QStringLiteral("SELECT 0 AS SEL, ID_ENTIDADE, NOME, FANTASIA, CPF_CNPJ "
                                    "FROM ZORVA_VEN.ENTIDADE"),
                     &wide, &wideMode}}) {
        open(params(sql, true, 1, 1), [&, titles = titles, mode = mode] {
            *titles = shownTitles();
            *mode = grid()->horizontalHeader()->sectionResizeMode(1);
            press(grid(), Qt::Key_Escape);
        });
    }
    EXPECT_EQ(small, QStringList({"", "ID_CIDADE", "DESCRICAO"}));
    EXPECT_EQ(wide, QStringList({"", "ID_ENTIDADE", "NOME", "FANTASIA", "CPF_CNPJ"}));
    // Three columns share the width of the grid; five are over the limit of three and keep widths
    // of their own.
    EXPECT_EQ(smallMode, QHeaderView::Stretch);
    EXPECT_EQ(wideMode, QHeaderView::Interactive);
}
