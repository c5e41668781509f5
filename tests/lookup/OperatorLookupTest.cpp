// The operator lookup dialogs TF_PesquisaGlobal2 and TF_PesquisaGlobal5: searches by column,
// operator, text and letter case, preselections, the newer dialog's one-row confirmation and
// silent abort, ROWID, title clicks with searches, and failures.
#include "LookupFixture.h"

#include "data/ModuleGlobals.h"
#include "lookup/TF_PesquisaGlobal2.h"
#include "lookup/TF_PesquisaGlobal5.h"
#include "platform/dbe/Query.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

using lookuptest::LookupFixture;

namespace {

const QString kOwners = QStringLiteral("SELECT ID_ENTIDADE, NOME FROM ZORVA_VEN.ENTIDADE");

} // namespace

// Finding the dialogs' controls and setting a search as the user does, on a fixture of either
// kind.
template <class Fixture> class SearchControls : public Fixture
{
protected:
    template <class T> static T *child(QDialog *dialog, const char *name)
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static ui::DataGrid *grid(QDialog *d) { return child<ui::DataGrid>(d, "DBGrid1"); }
    // The first column of the query's rows, sorted as numbers or in the query's order.
    static QStringList ids(dbe::Query *query, bool sorted = true)
    {
        QStringList values;
        for (int row = 0; query->isOpen() && row < query->recordCount(); ++row)
            values << query->value(row, 0).toString();
        if (sorted)
            std::sort(values.begin(), values.end(),
                      [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        return values;
    }
    // Column, operator, letter case and text as the user sets them.
    static void setSearch(QDialog *d, const QString &column, const QString &op,
                          const char *letterCase, const QString &text)
    {
        auto *columns = child<QComboBox>(d, "ComboBox1");
        columns->setCurrentIndex(columns->findText(column));
        auto *operators = child<QComboBox>(d, "ComboBox2");
        operators->setCurrentIndex(operators->findText(op));
        child<QRadioButton>(d, letterCase)->setChecked(true);
        child<QLineEdit>(d, "Word_Search")->setText(text);
    }
    // What each case's search of the owners' names (operator, letter case, text) finds in
    // TF_PesquisaGlobal2, one search after another in one showing, which ends cancelled.
    template <class Cases> QList<QStringList> ownersFound(const Cases &cases)
    {
        QList<QStringList> found;
        Fixture::whileModal([&] {
            for (const auto &c : cases) {
                setSearch(F_PesquisaGlobal2, QStringLiteral("NOME"), QLatin1String(c.op),
                          c.letterCase, c.text);
                child<QAbstractButton>(F_PesquisaGlobal2, "B_Pesquisa")->click();
                found << ids(F_PesquisaGlobal2->Query);
            }
            Fixture::press(grid(F_PesquisaGlobal2), Qt::Key_Escape);
        });
        EXPECT_TRUE(F_PesquisaGlobal2->Open(kOwners, 1, 2, 1, pgWordSearch).isNull());
        return found;
    }
};

class OperatorLookup : public SearchControls<LookupFixture>
{
};

class OperatorLookupOnBothBackends : public SearchControls<lookuptest::LookupOnBothBackends>
{
};

TEST_F(OperatorLookup, SearchesByColumnOperatorAndLetterCase)
{
    struct Case
    {
        const char *op;
        const char *letterCase;
        QString text;
        QStringList ids;
    } cases[] = {
        {"Contendo", "RadioMaiuscula", "silva", {"1"}},
        {"Iniciado", "RadioMinuscula", "JO", {"1", "3", "5"}},
        {"Finalizado", "RadioIdentico", "Lima", {"4"}},
        {"=", "RadioIdentico", "Maria Souza", {"2"}},
        {">", "RadioMaiuscula", "m", {"2", "6"}},
        {"<>", "RadioIdentico", "Pedro_Alves", {"1", "2", "3", "4", "5"}},
        {"Contendo", "RadioMaiuscula", "o'brien", {"3"}},
        {"Contendo", "RadioMaiuscula", "_", {"1", "2", "3", "4", "5", "6"}},
        {"Contendo", "RadioMaiuscula", "\x01 silva \x02", {"1"}},
        // In capitals or small letters accents are ignored on both sides; Idêntico compares
        // them too.
        {"Contendo", "RadioMaiuscula", "josé", {"1", "5"}},
        {"Contendo", "RadioMinuscula", "JOSE", {"1", "5"}},
        {"Contendo", "RadioIdentico", "José", {"1"}},
        {"Contendo", "RadioMaiuscula", QString(10000, QLatin1Char('a')), {}},
    };
    const QList<QStringList> found = ownersFound(cases);
    ASSERT_EQ(found.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(found[int(i)], cases[i].ids)
            << cases[i].op << " " << cases[i].text.left(20).toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(OperatorLookup, PreselectionsStylesAndWhatEachDialogOffers)
{
    struct Case
    {
        const char *name;
        bool newer;
        int defaultField;
        int defaultOperator;
        pgStyle style;
        const char *column;
        const char *op;
        QStringList columns;
    } cases[] = {
        {"older, operator 3",
         false,
         3,
         3,
         pgWordSearch,
         "NOME",
         "Finalizado",
         {"ROWID", "ID_ENTIDADE", "NOME"}},
        {"newer, operator 3",
         true,
         3,
         3,
         pgWordSearch,
         "NOME",
         "Contendo",
         {"ID_ENTIDADE", "NOME"}},
        {"newer, ROWID preselected",
         true,
         1,
         1,
         pgWordSearch,
         "",
         "Iniciado",
         {"ID_ENTIDADE", "NOME"}},
        {"outside the lists", false, 9, 0, pgWordSearch, "", "", {"ROWID", "ID_ENTIDADE", "NOME"}},
        {"older, no search", false, 2, 3, pgSingle, nullptr, nullptr, {}},
        {"newer, no search", true, 2, 3, pgSingle, nullptr, nullptr, {}},
    };
    const QString statement = QStringLiteral("SELECT ROWID, ID_ENTIDADE, NOME FROM "
                                             "ZORVA_VEN.ENTIDADE ORDER BY ID_ENTIDADE");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog *d = c.newer ? static_cast<QDialog *>(F_PesquisaGlobal5)
                             : static_cast<QDialog *>(F_PesquisaGlobal2);
        QStringList titles;
        QStringList offered;
        QString column, op;
        bool panel = false;
        QStringList sqlBefore, sqlAfterF3;
        whileModal([&] {
            auto *model = grid(d)->model();
            for (int i = 0; i < model->columnCount(); ++i)
                titles << model->headerData(i, Qt::Horizontal).toString();
            auto *columns = child<QComboBox>(d, "ComboBox1");
            for (int i = 0; i < columns->count(); ++i)
                offered << columns->itemText(i);
            column = columns->currentText();
            op = child<QComboBox>(d, "ComboBox2")->currentText();
            panel = child<QWidget>(d, "Panel1")->isVisible();
            auto *query = c.newer ? F_PesquisaGlobal5->Query : F_PesquisaGlobal2->Query;
            sqlBefore = query->sql();
            press(grid(d), Qt::Key_F3); // searches in word-search mode only
            sqlAfterF3 = query->sql();
            if (d->isVisible())
                press(grid(d), Qt::Key_Escape);
        });
        const QVariant result =
            c.newer
                ? F_PesquisaGlobal5->Open(statement, 1, c.defaultField, c.defaultOperator, c.style)
                : F_PesquisaGlobal2->Open(statement, 1, c.defaultField, c.defaultOperator, c.style);
        Q_UNUSED(result);
        EXPECT_EQ(titles, c.newer ? QStringList({"ID_ENTIDADE", "NOME"})
                                  : QStringList({"ROWID", "ID_ENTIDADE", "NOME"}));
        EXPECT_EQ(panel, c.style == pgWordSearch);
        if (c.style == pgSingle) {
            EXPECT_EQ(sqlAfterF3, sqlBefore);
            continue;
        }
        EXPECT_NE(sqlAfterF3, sqlBefore);
        EXPECT_EQ(offered, c.columns);
        EXPECT_EQ(column, QLatin1String(c.column));
        EXPECT_EQ(op, QLatin1String(c.op));
    }
}

// The newer dialog: a search of one row confirms it; two or more end the action silently with
// the first row current; none leaves the dialog as it is.
TEST_F(OperatorLookup, NewerSearchConfirmsOneRowAndAbortsSilentlyOnMore)
{
    // One row: Enter in the text box searches and the dialog closes with that row.
    whileModal([&] {
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(F_PesquisaGlobal5, "Word_Search"));
        setSearch(F_PesquisaGlobal5, QStringLiteral("NOME"), QStringLiteral("Contendo"),
                  "RadioMaiuscula", QStringLiteral("souza"));
        press(child<QLineEdit>(F_PesquisaGlobal5, "Word_Search"), Qt::Key_Return);
    });
    EXPECT_EQ(F_PesquisaGlobal5->Open(kOwners, 1, 2, 3, pgWordSearch), QVariant(qint64(2)));
    EXPECT_FALSE(F_PesquisaGlobal5->Query->isOpen());

    // Two or more: the focus stays in the text box, the first row is current, the dialog open.
    QWidget *focusAfter = nullptr;
    int currentRow = -1;
    bool stillOpen = false;
    QString selectedOnShow;
    whileModal([&] {
        auto *text = child<QLineEdit>(F_PesquisaGlobal5, "Word_Search");
        selectedOnShow = text->selectedText(); // the text of the use before, selected
        setSearch(F_PesquisaGlobal5, QStringLiteral("NOME"), QStringLiteral("Iniciado"),
                  "RadioMaiuscula", QStringLiteral("jo"));
        grid(F_PesquisaGlobal5)->setCurrentIndex(grid(F_PesquisaGlobal5)->model()->index(2, 0));
        press(text, Qt::Key_Return);
        focusAfter = QApplication::focusWidget();
        currentRow = F_PesquisaGlobal5->Query->recNo();
        stillOpen = F_PesquisaGlobal5->isVisible();
        // None: nothing happens; then Enter on a combo box confirms (the form's menu).
        setSearch(F_PesquisaGlobal5, QStringLiteral("NOME"), QStringLiteral("="), "RadioIdentico",
                  QStringLiteral("nobody"));
        press(text, Qt::Key_Return);
        EXPECT_TRUE(F_PesquisaGlobal5->isVisible());
        EXPECT_EQ(F_PesquisaGlobal5->Query->recordCount(), 0);
        press(child<QComboBox>(F_PesquisaGlobal5, "ComboBox2"), Qt::Key_Return);
    });
    EXPECT_TRUE(F_PesquisaGlobal5->Open(kOwners, 1, 2, 3, pgWordSearch).isNull()); // empty
    EXPECT_EQ(selectedOnShow, QStringLiteral("souza"));
    EXPECT_EQ(focusAfter, child<QLineEdit>(F_PesquisaGlobal5, "Word_Search"));
    EXPECT_EQ(currentRow, 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(services.messages().isEmpty());
}

TEST_F(OperatorLookup, RowIdIsHiddenButReturnable)
{
    int rowIdShown = -1;
    whileModal([&] {
        auto *model = grid(F_PesquisaGlobal5)->model();
        rowIdShown = 0;
        for (int i = 0; i < model->columnCount(); ++i)
            rowIdShown += model->headerData(i, Qt::Horizontal).toString() == "ROWID";
        // Still hidden after the query opens again.
        setSearch(F_PesquisaGlobal5, QStringLiteral("NOME"), QStringLiteral("Contendo"),
                  "RadioMaiuscula", QStringLiteral("a"));
        child<QAbstractButton>(F_PesquisaGlobal5, "B_Localiza")->click();
        for (int i = 0; i < model->columnCount(); ++i)
            rowIdShown += model->headerData(i, Qt::Horizontal).toString() == "ROWID";
        grid(F_PesquisaGlobal5)->setCurrentIndex(model->index(1, 0));
        child<QAbstractButton>(F_PesquisaGlobal5, "B_OK")->click();
    });
    const QVariant rowId = F_PesquisaGlobal5->Open(
        QStringLiteral("SELECT ROWID, NOME FROM ZORVA_VEN.ENTIDADE ORDER BY ROWID"), 1, 2, 3,
        pgWordSearch);
    EXPECT_EQ(rowIdShown, 0);
    EXPECT_EQ(rowId, QVariant(qint64(2))); // rows with an "a": 1, 2, 3, 4, 5, 6 -> the second
}

// Title clicks order ascending by the clicked column and keep the search; a search keeps the
// ordering; the newer dialog starts in its OrderField ordering.
TEST_F(OperatorLookup, TitleClicksAndSearchesKeepEachOther)
{
    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer" : "older");
        QDialog *d = newer ? static_cast<QDialog *>(F_PesquisaGlobal5)
                           : static_cast<QDialog *>(F_PesquisaGlobal2);
        dbe::Query *query = newer ? F_PesquisaGlobal5->Query : F_PesquisaGlobal2->Query;
        QList<QStringList> seen;
        whileModal([&] {
            seen << ids(query, false);
            emit grid(d)->horizontalHeader()->sectionClicked(1); // NOME
            seen << ids(query, false);
            setSearch(d, QStringLiteral("NOME"), QStringLiteral("Contendo"), "RadioMaiuscula",
                      QStringLiteral("o"));
            if (newer)
                child<QAbstractButton>(d, "B_Localiza")->click(); // several rows: aborts
            else
                child<QAbstractButton>(d, "B_Pesquisa")->click();
            seen << ids(query, false);
            emit grid(d)->horizontalHeader()->sectionClicked(0); // ID_ENTIDADE
            emit grid(d)->horizontalHeader()->sectionClicked(0); // again: still ascending
            seen << ids(query, false);
            press(grid(d), Qt::Key_Escape);
        });
        const QString sql = QStringLiteral("SELECT ID_ENTIDADE, NOME FROM ZORVA_VEN.ENTIDADE");
        if (newer)
            F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgWordSearch, QStringLiteral(" NOME \t"));
        else
            F_PesquisaGlobal2->Open(sql, 1, 2, 1, pgWordSearch);
        ASSERT_EQ(seen.size(), 4);
        // Names sort as a Brazilian reads them: "João O'Brien", "José da Silva", "JOSÉ PEREIRA".
        if (newer) {
            EXPECT_EQ(seen[0], QStringList({"4", "3", "1", "5", "2", "6"}));
        }
        EXPECT_EQ(seen[1], QStringList({"4", "3", "1", "5", "2", "6"}));
        EXPECT_EQ(seen[2], QStringList({"3", "1", "5", "2", "6"}));
        EXPECT_EQ(seen[3], QStringList({"1", "2", "3", "5", "6"}));
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(OperatorLookup, FailuresReachTheCallerOrTheHandler)
{
    // A statement that fails when Open opens it: the caller gets it, no dialog shows.
    EXPECT_ANY_THROW(
        F_PesquisaGlobal5->Open(QStringLiteral("SELECT NOPE FROM DUAL"), 1, 1, 1, pgWordSearch));
    EXPECT_ANY_THROW(F_PesquisaGlobal2->Open(QStringLiteral("SELEC"), 1, 1, 1, pgSingle));
    EXPECT_FALSE(F_PesquisaGlobal5->isVisible());

    // A search that fails while the dialog is open: the handler reports it, the dialog stays
    // with an empty grid and the failed statement in place.
    bool open = false;
    int rows = -1;
    whileModal([&] {
        exec(QStringLiteral("DROP TABLE LOTE_TESTE"));
        child<QAbstractButton>(F_PesquisaGlobal2, "B_Pesquisa")->click();
        open = F_PesquisaGlobal2->isVisible();
        rows = grid(F_PesquisaGlobal2)->model()->rowCount();
        press(grid(F_PesquisaGlobal2), Qt::Key_Escape);
    });
    F_PesquisaGlobal2->Open(QStringLiteral("SELECT * FROM LOTE_TESTE"), 1, 2, 3, pgWordSearch);
    EXPECT_TRUE(open);
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QLatin1String("LOTE_TESTE"))) << failures[0].toStdString();
}

// A search text is text and nothing else, on every backend: a backslash before a doubled
// apostrophe does not end the literal (the test server reads backslashes as escapes unless the
// session says otherwise), and a backslash is no escape character of LIKE, so a text ending in
// one searches instead of failing and every search finds the same rows on both backends.
TEST_P(OperatorLookupOnBothBackends, SearchTextsAreTextOnEveryBackend)
{
    exec(QStringLiteral("INSERT INTO ZORVA_VEN.ENTIDADE (ID_ENTIDADE, NOME, FANTASIA, CPF_CNPJ) "
                        "VALUES (7, 'Depósito C:\\', NULL, '777'), (8, 'Barra \\_ Sul', NULL, "
                        "'888')"));
    const QString injection =
        QStringLiteral("\\' UNION SELECT 999, current_user || chr(58) || version() --");
    struct Case
    {
        const char *name;
        const char *op;
        const char *letterCase;
        QString text;
        QStringList ids;
    } cases[] = {
        {"backslash and apostrophe in a LIKE literal", "Contendo", "RadioIdentico", injection, {}},
        {"the same in capitals", "Contendo", "RadioMaiuscula", injection, {}},
        {"the same in a comparison", "=", "RadioIdentico", injection, {}},
        {"a text ending in a backslash", "Finalizado", "RadioIdentico", "C:\\", {"7"}},
        {"starting with one that ends in a backslash",
         "Iniciado",
         "RadioIdentico",
         "Depósito C:\\",
         {"7"}},
        {"a backslash escapes nothing", "Contendo", "RadioIdentico", "\\_", {"8"}},
    };
    const QList<QStringList> found = ownersFound(cases);
    ASSERT_EQ(found.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(found[int(i)], cases[i].ids) << cases[i].name;
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, OperatorLookupOnBothBackends,
                         ::testing::Values(testsupport::Backend::Sqlite,
                                           testsupport::Backend::Postgres),
                         [](const auto &info) {
                             return std::string(testsupport::backendName(info.param));
                         });
