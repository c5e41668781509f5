// The grid model over a query and the data grid: columns, titles and cells, paging, resets when
// the query closes and opens, and what the grid keeps across them.
#include "platform/ui/QueryTableModel.h"
#include "TemplatesFixture.h"
#include "platform/dbe/DateText.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using templatestest::TemplatesTest;
using ui::QueryTableModel;

// Swaps the default locale for the length of a scope. The old default is copied before the
// constructor body replaces it, and the destructor puts it back even when a failed ASSERT leaves
// the test early, so later tests are not affected.
struct BrazilianLocale
{
    BrazilianLocale() : previous(QLocale())
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    ~BrazilianLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

class ModelTest : public TemplatesTest
{
protected:
    // Returns the query closed, so callers must open it themselves. The default ordering fixes the
    // row numbers the tests rely on: row 0 is VACA, row 1 is BOI and row 2 is NOVILHO.
    std::unique_ptr<dbe::Query> gado(const QString &orderBy = QStringLiteral("ORDER BY CODIGO"))
    {
        return makeQuery({QLatin1String(templatestest::kSelectGado),
                          QLatin1String(templatestest::kFromGado), orderBy});
    }
};

TEST_F(ModelTest, showsFieldsAsColumnsWithTheirLabelsDisplayTextAndRawValues)
{
    // Declared before the query and the model, so that it is in force before any text is formatted
    // and is the last to be undone. The decimal comma in "450,5" depends on it.
    BrazilianLocale locale;
    auto query = gado();
    query->open();
    query->fieldByName("PESO").setDisplayFormat("#,0.0;-#,0.0");
    query->fieldByName("NOME").setDisplayLabel("Espécie");
    QueryTableModel model(query.get());
    // The name is matched without regard to case: "codigo" hides CODIGO and leaves four of the
    // five fields as columns.
    model.setFieldHidden("codigo");

    ASSERT_EQ(model.columnCount(), 4);
    QStringList titles, names;
    for (int c = 0; c < model.columnCount(); ++c) {
        titles << model.headerData(c, Qt::Horizontal).toString();
        names << model.fieldName(c);
    }
    EXPECT_EQ(titles, QStringList({"Espécie", "PESO", "LOTE\"A", "DATA"}));
    EXPECT_EQ(names, QStringList({"NOME", "PESO", "LOTE\"A", "DATA"}));
    // Model columns count only visible fields. With CODIGO (field 0) hidden, column 0 is NOME,
    // which is field 1 of the query; the lookups below go the other way and give -1 for the hidden
    // field.
    EXPECT_EQ(model.fieldIndex(0), 1);
    EXPECT_EQ(model.columnOfField("peso"), 1);
    EXPECT_EQ(model.columnOfField("CODIGO"), -1);

    ASSERT_EQ(model.rowCount(), 3);
    struct Cell
    {
        int row, column;
        const char *text;
        QVariant value;
    };
    // Each cell is checked twice, as display text and as raw value. PESO 450.5 reads "450,5" but
    // stays a number, a DATE comes back as a date and time at midnight, and the NULL date of row 2
    // gives an empty text and an invalid QVariant.
    for (const Cell &c : {Cell{0, 0, "VACA", QString("VACA")}, Cell{1, 1, "450,5", 450.5},
                          Cell{0, 3, "10/03/2026", dbe::wallClock(QDate(2026, 3, 10), QTime(0, 0))},
                          Cell{2, 3, "", QVariant()}}) {
        const QModelIndex index = model.index(c.row, c.column);
        EXPECT_EQ(model.data(index).toString(), QString::fromUtf8(c.text)) << c.row << c.column;
        EXPECT_EQ(model.data(index, QueryTableModel::ValueRole), c.value) << c.row << c.column;
    }
    // The role's value may carry vertical alignment bits as well, so only the right-alignment bit
    // is compared.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, 0);

    // A label given while the grid shows the rows reaches the title once announced.
    QSignalSpy titlesChanged(&model, &QAbstractItemModel::headerDataChanged);
    query->fieldByName("PESO").setDisplayLabel("Peso (kg)");
    model.presentationChanged();
    EXPECT_EQ(titlesChanged.count(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Peso (kg)");
}

TEST_F(ModelTest, handsRowsOverInPages)
{
    addRows(1000);
    auto query = gado();
    query->open();
    QueryTableModel model;
    // The page size is set before the query is attached, so the first page already has 300 of the
    // 1003 rows (3 base rows and 1000 added).
    model.setPageSize(300);
    model.setQuery(query.get());
    EXPECT_EQ(model.totalRowCount(), 1003);
    EXPECT_EQ(model.rowCount(), 300);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 600);
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive: the second
    // page covers rows 300 to 599.
    EXPECT_EQ(inserted[0][1].toInt(), 300);
    EXPECT_EQ(inserted[0][2].toInt(), 599);
    // Goes from 600 to 900 and then to 1003, where canFetchMore must turn false or the loop would
    // not end.
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 1003) << "the last page is the rest";
    EXPECT_EQ(model.data(model.index(1002, 0)).toString(), "1099");
    // Rows count from 0, so 1003 is one past the end and must give an invalid value.
    EXPECT_FALSE(model.value(1003, 0).isValid());
}

TEST_F(ModelTest, gridFetchesTheNextPageWhenScrolledToTheEnd)
{
    addRows(1000);
    auto query = gado();
    query->open();
    QueryTableModel model;
    model.setPageSize(50);
    model.setQuery(query.get());
    ui::DataGrid grid;
    grid.resize(400, 300);
    grid.setModel(&model);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Showing the grid must not pull in a second page by itself.
    EXPECT_EQ(model.rowCount(), 50);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    // The view may ask for more rows only after control returns to the event loop, so the test
    // waits for the page. The check after it makes sure that one scroll to the end does not load
    // the whole result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() > 50; }));
    EXPECT_LT(model.rowCount(), 1003);
}

TEST_F(ModelTest, followsTheQueryThroughCloseReopenAndDestruction)
{
    auto query = gado();
    QueryTableModel model(query.get());
    EXPECT_EQ(model.columnCount(), 0) << "a closed query shows nothing";
    // The spy starts after the model has its query, so the first reset it counts is the one caused
    // by open().
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    query->open();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.rowCount(), 3);
    model.setFieldHidden("DATA");
    EXPECT_EQ(model.columnCount(), 4);

    query->close();
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());

    // Another statement: new columns and rows; the hidden field stays hidden.
    query->setSql(QStringLiteral("SELECT NOME, DATA, CODIGO FROM GADO WHERE CODIGO > 1"));
    query->open();
    // The statement selects three fields and DATA is still hidden by name, which leaves NOME as
    // column 0 and CODIGO as column 1.
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.fieldName(1), "CODIGO");
    EXPECT_EQ(model.rowCount(), 2);

    // Closing the database closes its queries.
    database->close();
    EXPECT_EQ(model.rowCount(), 0);

    database->open();
    query->open();
    const int before = resets.count();
    // The query is destroyed while the model still points to it. The model must notice, reset
    // itself and forget the pointer, or its next row count would read a deleted object.
    query.reset();
    EXPECT_GT(resets.count(), before);
    EXPECT_EQ(model.query(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(ModelTest, gridCurrentRowIsTheQueryRecordAndWidthsSurviveAReopen)
{
    auto query = gado();
    query->open();
    QueryTableModel model(query.get());
    // The grid does not own its model. This order of declaration destroys the grid first, then the
    // model, then the query.
    ui::DataGrid grid;
    grid.setModel(&model);
    grid.setFieldWidth("NOME", 123);
    grid.setColumnWidth(model.columnOfField("PESO"), 77); // as a user's drag does

    // Moving the grid's current cell moves the query's cursor too. recNo counts from 0 here, so
    // row 2 is the third record, NOVILHO.
    grid.setCurrentIndex(model.index(2, 1));
    EXPECT_EQ(query->recNo(), 2);
    EXPECT_EQ(query->fieldByName("NOME").asString(), "NOVILHO");
    EXPECT_EQ(grid.selectedColumn(), 1);

    // Reopened with the columns in another order: widths follow the fields.
    query->setSql(QStringLiteral("SELECT PESO, NOME FROM GADO"));
    query->open();
    // PESO was column 2 when it got its 77 pixels and is column 0 now; a width kept by position
    // would land on the wrong field.
    EXPECT_EQ(grid.columnWidth(0), 77);
    EXPECT_EQ(grid.columnWidth(1), 123);
}

TEST_F(ModelTest, selectedColumnIsKeptWithoutRows)
{
    // No row has a negative CODIGO. Without rows there is no valid index to be current, so the
    // selected column cannot be read from the current cell and has to be kept apart from it.
    auto query = makeQuery({"SELECT CODIGO, NOME, PESO FROM GADO WHERE CODIGO < 0"});
    query->open();
    QueryTableModel model(query.get());
    ui::DataGrid grid;
    grid.setModel(&model);
    grid.setSelectedColumn(2);
    EXPECT_EQ(grid.selectedColumn(), 2);
    EXPECT_FALSE(grid.currentIndex().isValid());
    grid.setSelectedColumn(7);
    EXPECT_EQ(grid.selectedColumn(), 2) << "a column the grid lacks is ignored";

    // Fewer columns after a reopen: back to the first.
    query->setSql(QStringLiteral("SELECT CODIGO FROM GADO"));
    query->open();
    EXPECT_EQ(grid.selectedColumn(), 0);
}

TEST_F(ModelTest, titleClickNamesTheColumn)
{
    auto query = gado();
    query->open();
    QueryTableModel model(query.get());
    ui::DataGrid grid;
    grid.resize(600, 200);
    grid.setModel(&model);
    grid.show();
    // The click is aimed by the header's geometry, so the grid must be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy clicks(&grid, &ui::DataGrid::titleClicked);
    templatestest::clickTitle(&grid, 2);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 2);
    EXPECT_EQ(grid.column(2).fieldName(), "PESO");
    EXPECT_EQ(grid.column(2).query(), query.get());
}

} // namespace
