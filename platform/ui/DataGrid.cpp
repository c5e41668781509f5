// The data grid over a query's rows.
#include "DataGrid.h"

#include "QueryTableModel.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

namespace ui {

// The model is looked up at each call, so the column follows the grid to a new model; the grid
// itself must still exist.
QString GridColumn::fieldName() const
{
    QueryTableModel *model = grid ? grid->queryModel() : nullptr;
    return model ? model->fieldName(index) : QString();
}

dbe::Query *GridColumn::query() const
{
    QueryTableModel *model = grid ? grid->queryModel() : nullptr;
    return model ? model->query() : nullptr;
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { rememberWidth(column, width); });
}

void DataGrid::setModel(QAbstractItemModel *model)
{
    // Without this, a reset of the former model would still run restoreLayout(), and setting the
    // same model again would run it twice per reset.
    for (const QMetaObject::Connection &connection : m_modelConnections)
        disconnect(connection);
    m_modelConnections.clear();
    // The base class comes first: the header connects its own reset handling in there, and slots
    // run in the order of connection, so restoreLayout() finds the sections already rebuilt.
    QTableView::setModel(model);
    if (model) {
        // Resetting the model resets the header's sections; the kept widths come back after.
        m_modelConnections << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                                      [this] { m_restoring = true; })
                           << connect(model, &QAbstractItemModel::modelReset, this,
                                      &DataGrid::restoreLayout);
    }
    restoreLayout();
}

QueryTableModel *DataGrid::queryModel() const
{
    return qobject_cast<QueryTableModel *>(model());
}

int DataGrid::selectedColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : m_selectedColumn;
}

void DataGrid::setSelectedColumn(int column)
{
    QAbstractItemModel *model = this->model();
    if (!model || column < 0 || column >= model->columnCount(rootIndex()))
        return;
    // Kept before the test for rows, so an empty grid remembers the choice too.
    m_selectedColumn = column;
    if (model->rowCount(rootIndex()) == 0)
        return;
    const QModelIndex current = currentIndex();
    // Leads to currentChanged(), so with no current cell before, this can also move the query to
    // row 0.
    setCurrentIndex(model->index(current.isValid() ? current.row() : 0, column, rootIndex()));
}

void DataGrid::setFieldWidth(const QString &fieldName, int widthPx)
{
    // Stored even when no model shows the field yet; restoreLayout() applies it once one does.
    m_widths.insert(fieldName.toUpper(), widthPx);
    if (QueryTableModel *model = queryModel()) {
        const int column = model->columnOfField(fieldName);
        if (column >= 0)
            setColumnWidth(column, widthPx);
    }
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Losing the current cell, as in a reset, leaves m_selectedColumn as it was.
    if (!current.isValid())
        return;
    m_selectedColumn = current.column();
    if (QueryTableModel *model = queryModel()) {
        dbe::Query *query = model->query();
        // The count is asked for only up to the row needed, 5 for row 4. Moving to another column
        // of the record the query is on leaves the query alone.
        if (query && query->isOpen() && current.row() < query->recordCountUpTo(current.row() + 1) &&
            current.row() != query->recNo())
            query->moveTo(current.row());
    }
}

bool DataGrid::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QTableView::viewportEvent(event);
    // The whole text when the column cuts it, wrapped into lines (rich text wraps).
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect cell = visualRect(index);
    option.rect = cell;
    // A hint of 140 pixels shows the tip in a column of 100, but not in one of 140. The text is
    // escaped because the tip is rich text, where a '<' in the data could start a tag.
    if (!text.isEmpty() &&
        itemDelegateForIndex(index)->sizeHint(option, index).width() > cell.width())
        QToolTip::showText(
            help->globalPos(),
            QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped()),
            viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

void DataGrid::rememberWidth(int column, int widthPx)
{
    // Ignores the sizes the header goes through during a reset, which would overwrite the kept
    // ones, and the 0 it reports when a column is hidden.
    if (m_restoring || widthPx <= 0)
        return;
    if (QueryTableModel *model = queryModel()) {
        const QString name = model->fieldName(column);
        if (!name.isEmpty())
            m_widths.insert(name.toUpper(), widthPx);
    }
}

void DataGrid::restoreLayout()
{
    // Already set when a reset leads here, but not when setModel() calls directly.
    m_restoring = true;
    if (QueryTableModel *model = queryModel()) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const auto width = m_widths.constFind(model->fieldName(column).toUpper());
            if (width != m_widths.cend())
                setColumnWidth(column, *width);
        }
    }
    m_restoring = false;
    QAbstractItemModel *model = this->model();
    const int columns = model ? model->columnCount(rootIndex()) : 0;
    // Column 5 selected before a model with 4 columns becomes 0, as does any selection once there
    // is no model.
    if (m_selectedColumn >= columns)
        m_selectedColumn = 0;
}

} // namespace ui
