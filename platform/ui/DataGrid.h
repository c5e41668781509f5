#pragma once

// The data grid: a table view over a query's rows, with a selected column and clickable titles.

#include <QHash>
#include <QTableView>

namespace dbe {
class Query;
}

namespace ui {

class DataGrid;
class QueryTableModel;

// A column of a data grid, as a title click names it.
struct GridColumn
{
    DataGrid *grid = nullptr;
    int index = -1; // the model's column

    QString fieldName() const; // the query field it shows; empty for other models
    dbe::Query *query() const; // the query of the grid's model; null for other models
};

// A read-only table view. Its selected column is the column of the current cell, and is kept
// while the grid has no rows, so that the Enter key can move it. A click on a column title
// emits titleClicked. Over a QueryTableModel:
//  - the current row is the query's current record;
//  - column widths are kept by field name across the model's resets (reopening the query), so a
//    width set by the form or the user survives a new search or ordering.
// A cell whose text its column cuts shows the whole text as a tool tip (unless the model gives a
// tool tip of its own).
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QueryTableModel *queryModel() const; // null when the model is another kind

    int selectedColumn() const;
    void setSelectedColumn(int column); // also moves the current cell when there are rows

    GridColumn column(int index) { return GridColumn{this, index}; }

    // Width of the column that shows a field, kept across resets of the model.
    void setFieldWidth(const QString &fieldName, int widthPx);

signals:
    void titleClicked(int column);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool viewportEvent(QEvent *event) override;

private:
    void rememberWidth(int column, int widthPx);
    void restoreLayout();

    int m_selectedColumn = 0;
    bool m_restoring = false;
    QHash<QString, int> m_widths; // by upper-case field name
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace ui
