// The plain lookup dialog: the search patterns of its three modes, confirming and cancelling,
// the values of the confirmed row, and the reordering by a title click.
#include "LookupFixture.h"

#include "data/ModuleGlobals.h"
#include "lookup/TF_PesquisaGlobal.h"
#include "platform/dbe/Query.h"
#include "platform/ui/DataGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using lookuptest::LookupFixture;

namespace {

const char *kOwners = "SELECT ID_ENTIDADE, NOME FROM ZORVA_VEN.ENTIDADE "
                      "WHERE UPPER(NOME) LIKE :WordSearch ORDER BY ID_ENTIDADE";

} // namespace

class PlainLookup : public LookupFixture
{
protected:
    TF_PesquisaGlobal &dialog() { return *F_PesquisaGlobal; }
    template <class T> T *child(const char *name)
    {
        T *found = dialog().findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    ui::DataGrid *grid() { return child<ui::DataGrid>("DBGrid1"); }
    // The first column of the query's rows, in order.
    QStringList firstColumn()
    {
        QStringList values;
        dbe::Query &q = *dialog().Query;
        for (int row = 0; row < q.recordCount(); ++row)
            values << q.value(row, 0).toString();
        return values;
    }
    void prepare(const QString &sql, bool wordSearch, int resultField = 2)
    {
        dialog().Query->setSql(sql);
        dialog().WordSearch = wordSearch;
        dialog().ResultField = resultField;
    }
};

TEST_F(PlainLookup, SearchModesBuildThePatternTheStatementCompares)
{
    struct Case
    {
        const char *mode;
        const char *text;
        const char *pattern;
        QStringList ids;
    } cases[] = {
        {"RadioButton1", "", "%%", {"1", "2", "3", "4", "5", "6"}},
        {"RadioButton2", "", "%", {"1", "2", "3", "4", "5", "6"}},
        {"RadioButton1", "silva", "%SILVA%", {"1"}},
        {"RadioButton2", "jo", "JO%", {"1", "3", "5"}},
        {"RadioButton3", "lima", "%LIMA", {"4"}},
        {"RadioButton1", " \t o'brien \r\n", "%O'BRIEN%", {"3"}},
        // Only a-z change: "é" stays small and matches what UPPER leaves of "José".
        {"RadioButton1", "josé", "%JOSé%", {"1"}},
        {"RadioButton1", "_a", "%_A%", {"1", "2", "4", "5", "6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.text);
        prepare(QString::fromUtf8(kOwners), true);
        QString shownPattern;
        QStringList found;
        QString pattern;
        whileModal([&] {
            shownPattern =
                dialog().Query->paramByName(QStringLiteral("WordSearch")).value().toString();
            child<QRadioButton>(c.mode)->setChecked(true);
            child<QLineEdit>("Word_Search")->setText(QString::fromUtf8(c.text));
            press(child<QLineEdit>("Word_Search"), Qt::Key_Return); // searches, focus to the grid
            pattern = dialog().Query->paramByName(QStringLiteral("WordSearch")).value().toString();
            found = firstColumn();
            EXPECT_EQ(QApplication::focusWidget(), grid());
            press(grid(), Qt::Key_Escape);
        });
        EXPECT_TRUE(dialog().Open().isNull());
        // The first show runs the empty text in the mode kept from the use before.
        EXPECT_TRUE(shownPattern == QLatin1String("%%") || shownPattern == QLatin1String("%"));
        EXPECT_EQ(pattern, QString::fromUtf8(c.pattern));
        EXPECT_EQ(found, c.ids);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
}

TEST_F(PlainLookup, ConfirmingGivesTheRowCancellingGivesNull)
{
    // Confirm with OK on the third row: its second column, and every column afterwards.
    prepare(QStringLiteral("SELECT ID_ENTIDADE, NOME, FANTASIA FROM ZORVA_VEN.ENTIDADE "
                           "ORDER BY ID_ENTIDADE"),
            false);
    whileModal([&] {
        EXPECT_FALSE(child<QWidget>("Panel1")->isVisible());
        grid()->setCurrentIndex(grid()->model()->index(3, 0));
        press(grid(), Qt::Key_Enter); // keypad Enter, as the main one
    });
    EXPECT_EQ(dialog().Open(), QVariant(QStringLiteral("Ana Paula Lima")));
    EXPECT_FALSE(dialog().Query->isOpen());
    EXPECT_EQ(dialog().GetResults(1), QVariant(qint64(4)));
    EXPECT_TRUE(dialog().GetResults(3).isNull()); // FANTASIA is null
    EXPECT_TRUE(dialog().GetResults(4).isNull()); // outside the row
    EXPECT_TRUE(dialog().GetResults(0).isNull());

    // Cancelling (Esc on the grid, the button, the window's close button) keeps Results.
    for (const char *how : {"esc", "button", "close"}) {
        prepare(QStringLiteral("SELECT ID_ENTIDADE, NOME FROM ZORVA_VEN.ENTIDADE"), false);
        whileModal([&] {
            if (how == std::string("esc"))
                press(grid(), Qt::Key_Escape);
            else if (how == std::string("button"))
                child<QAbstractButton>("B_Cancela")->click();
            else
                dialog().close();
        });
        EXPECT_TRUE(dialog().Open().isNull()) << how;
        EXPECT_EQ(dialog().Results.size(), 3) << how;
    }

    // OK on an empty result: null, and null for every column.
    prepare(QStringLiteral("SELECT ID_ENTIDADE, NOME FROM ZORVA_VEN.ENTIDADE WHERE 1 = 0"), false);
    whileModal([&] { child<QAbstractButton>("B_OK")->click(); });
    EXPECT_TRUE(dialog().Open().isNull());
    EXPECT_EQ(dialog().Results, (QVariantList{QVariant(), QVariant()}));

    // A double click confirms too; a result column outside the row fails to the caller.
    prepare(QStringLiteral("SELECT ID_ENTIDADE FROM ZORVA_VEN.ENTIDADE"), false, 5);
    whileModal([&] { emit grid()->doubleClicked(grid()->model()->index(0, 0)); });
    EXPECT_ANY_THROW(dialog().Open());
    EXPECT_FALSE(dialog().Query->isOpen());
}

TEST_F(PlainLookup, FailingStatementShowsAnEmptyGridAndReachesTheHandler)
{
    prepare(QStringLiteral("SELECT NOPE FROM ZORVA_VEN.ENTIDADE"), false);
    bool shown = false;
    whileModal([&] {
        shown = dialog().isVisible();
        EXPECT_EQ(grid()->model()->rowCount(), 0);
        press(grid(), Qt::Key_Escape);
    });
    EXPECT_TRUE(dialog().Open().isNull());
    EXPECT_TRUE(shown);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QLatin1String("NOPE"))) << failures[0].toStdString();

    // F3 on the grid runs the search only in word-search mode.
    prepare(QStringLiteral("SELECT ID_ENTIDADE FROM ZORVA_VEN.ENTIDADE"), false);
    whileModal([&] {
        press(grid(), Qt::Key_F3); // would fail: the statement has no parameter WordSearch
        press(grid(), Qt::Key_Escape);
    });
    dialog().Open();
    EXPECT_EQ(failures.size(), 1);
}

// Title clicks: each click's effect on the rows, with the statement's parameter kept.
TEST_F(PlainLookup, TitleClicksSortAscendingThenDescendingAndKeepTheCondition)
{
    // Names and a string holding the letters of the keywords; the parameter leaves 3 rows.
    exec(QStringLiteral("CREATE TABLE NOWHERE_X (NOWHERE_X INTEGER, BORDER_BY VARCHAR(10))"));
    exec(QStringLiteral("INSERT INTO NOWHERE_X VALUES (2, 'XB'), (1, 'XC'), (3, 'XA'), (4, 'W')"));
    prepare(QStringLiteral("SELECT NOWHERE_X, BORDER_BY FROM NOWHERE_X\n"
                           "WHERE BORDER_BY LIKE :WordSearch AND BORDER_BY <> 'order by'"),
            true);
    struct Click
    {
        int column;
        QStringList firstColumn;
    } clicks[] = {
        {0, {"1", "2", "3"}},
        {0, {"3", "2", "1"}},
        {0, {"1", "2", "3"}},
        {1, {"3", "2", "1"}},
    };
    QList<QStringList> seen;
    whileModal([&] {
        child<QRadioButton>("RadioButton2")->setChecked(true);
        child<QLineEdit>("Word_Search")->setText(QStringLiteral("x"));
        child<QAbstractButton>("B_Pesquisa")->click();
        for (const Click &click : clicks) {
            emit grid()->horizontalHeader()->sectionClicked(click.column);
            seen << firstColumn();
        }
        press(grid(), Qt::Key_Escape);
    });
    dialog().Open();
    ASSERT_EQ(seen.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(seen[i], clicks[i].firstColumn) << "click " << i + 1;
    EXPECT_TRUE(services.messages().isEmpty());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(PlainLookup, ReorderingThatFailsPutsTheStatementBack)
{
    // A compound statement orders only by its result columns' names.
    const QStringList statement = {
        QStringLiteral("SELECT ID_ENTIDADE, UPPER(NOME) FROM ZORVA_VEN.ENTIDADE"),
        QStringLiteral("UNION SELECT 99, 'Z' FROM DUAL")};
    dialog().Query->setSql(statement);
    dialog().WordSearch = false;
    int rowsAfter = -1;
    whileModal([&] {
        emit grid()->horizontalHeader()->sectionClicked(1);
        rowsAfter = dialog().Query->isOpen() ? dialog().Query->recordCount() : -1;
        press(grid(), Qt::Key_Escape);
    });
    dialog().Open();
    ASSERT_EQ(services.messages().size(), 1);
    EXPECT_EQ(services.messages()[0].text, QStringLiteral("Erro no filtro!"));
    EXPECT_EQ(services.messages()[0].icon, ui::MessageIcon::Error);
    EXPECT_EQ(dialog().Query->sql(), statement);
    EXPECT_EQ(rowsAfter, 7);
    EXPECT_TRUE(failures.isEmpty());
}
