// The table model that grids show a query's rows through.
#include "QueryTableModel.h"

#include "dbe/Error.h"
#include "dbe/ValueConvert.h"

#include <QTimer>
#include <algorithm>

namespace ui {

QueryTableModel::QueryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// During construction the reset inside setQuery runs this class's own reload, not a derived
// override, so a derived model must set up its own per-row or per-column state itself.
QueryTableModel::QueryTableModel(dbe::Query *query, QObject *parent) : QueryTableModel(parent)
{
    setQuery(query);
}

void QueryTableModel::setQuery(dbe::Query *query)
{
    // Without this, the old query would go on resetting a model that no longer shows it, and
    // setting the same query twice would connect each signal twice.
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    if (query) {
        // Both signals come after the query changed state, so the reset reads the new rows.
        connect(query, &dbe::Query::opened, this, &QueryTableModel::reset);
        connect(query, &dbe::Query::closed, this, &QueryTableModel::reset);
        // QPointer is already null when destroyed is emitted, so this reset finds no query and
        // leaves the model empty.
        connect(query, &QObject::destroyed, this, &QueryTableModel::reset);
        connect(query, &dbe::Query::readFailed, this, &QueryTableModel::failed);
    }
    reset();
}

void QueryTableModel::setFieldHidden(const QString &fieldName, bool hidden)
{
    const QString key = fieldName.toUpper();
    // An unchanged state must not reset: a reset costs views their selection and takes the model
    // back to its first page.
    if (hidden == m_hidden.contains(key))
        return;
    if (hidden)
        m_hidden.insert(key);
    else
        m_hidden.remove(key);
    reset();
}

bool QueryTableModel::isFieldHidden(const QString &fieldName) const
{
    return m_hidden.contains(fieldName.toUpper());
}

void QueryTableModel::setPageSize(int rows)
{
    // Takes effect at the next reload or fetch; rows already handed over stay. A size of 0 would
    // let canFetchMore promise rows that fetchMore then never adds.
    m_pageSize = std::max(1, rows);
}

int QueryTableModel::totalRowCount() const
{
    return m_query && m_query->isOpen() ? m_query->recordCount() : 0;
}

void QueryTableModel::reset()
{
    // Views may not read the model between these calls, while columns and row count are being
    // rebuilt. reload catches dbe::Error itself, so endResetModel is reached after a failed read
    // too.
    beginResetModel();
    reload();
    endResetModel();
}

void QueryTableModel::reload()
{
    // Cleared before the open check, so a closed or missing query leaves no columns and no rows.
    // Clearing m_failed lets a later failure be reported again.
    m_fields.clear();
    m_loaded = 0;
    m_failed = false;
    if (!m_query || !m_query->isOpen())
        return;
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        if (!m_hidden.contains(m_query->field(i).fieldName().toUpper()))
            m_fields.push_back(i);
    }
    try {
        m_loaded = m_query->recordCountUpTo(m_pageSize);
    } catch (const dbe::Error &error) {
        // Keeps the rows that arrived before the error, so the view shows them rather than an
        // empty grid.
        m_loaded = m_query->fetchedCount();
        failed(error.message());
    }
}

void QueryTableModel::failed(const QString &message)
{
    // Further failures are dropped until reload clears the flag. The flag is set at once although
    // the signal comes later, so canFetchMore stops asking the database immediately. The timer is
    // bound to this model and does not fire if the model is destroyed first.
    if (m_failed)
        return;
    m_failed = true;
    // Told from the event loop, not from inside the view's own work (the handler may show a
    // modal dialog).
    QTimer::singleShot(0, this, [this, message] { emit readFailed(message); });
}

// Translates a view column to the query's field number. With fields 0, 1, 2 and field 1 hidden,
// m_fields is {0, 2}: column 1 gives field 2, and column 2 gives -1.
int QueryTableModel::fieldIndex(int column) const
{
    return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)] : -1;
}

QString QueryTableModel::fieldName(int column) const
{
    const int index = fieldIndex(column);
    return index < 0 ? QString() : m_query->field(index).fieldName();
}

int QueryTableModel::columnOfField(const QString &fieldName) const
{
    for (size_t column = 0; column < m_fields.size(); ++column) {
        if (m_query->field(m_fields[column]).fieldName().compare(fieldName, Qt::CaseInsensitive) ==
            0)
            return int(column);
    }
    return -1;
}

dbe::Value QueryTableModel::value(int row, int column) const
{
    const int index = fieldIndex(column);
    // Rows beyond m_loaded count as out of range even if the query has already fetched them.
    if (index < 0 || row < 0 || row >= m_loaded)
        return {};
    return m_query->value(row, index);
}

void QueryTableModel::presentationChanged()
{
    // With no columns, columnCount() - 1 would be -1, an invalid section. Titles are announced
    // even when there are no rows.
    if (m_fields.empty())
        return;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (m_loaded > 0)
        emit dataChanged(index(0, 0), index(m_loaded - 1, columnCount() - 1));
}

void QueryTableModel::rowsChanged()
{
    if (m_loaded > 0 && !m_fields.empty())
        emit dataChanged(index(0, 0), index(m_loaded - 1, columnCount() - 1));
}

void QueryTableModel::setCheckField(const QString &fieldName, const dbe::Value &checked,
                                    const dbe::Value &unchecked)
{
    m_checkField = fieldName.toUpper();
    m_checked = checked;
    m_unchecked = unchecked;
    // A full reset, because the change affects title, item flags and cell contents at once.
    reset();
}

void QueryTableModel::setRowForeground(RowColour colour)
{
    // Only cell colours depend on this, so repainting is enough and views keep their place. An
    // empty function removes the colouring.
    m_rowForeground = std::move(colour);
    rowsChanged();
}

bool QueryTableModel::isCheckColumn(int column) const
{
    // The empty test matters: a column out of range has an empty name, which would otherwise match
    // an unset check field.
    return !m_checkField.isEmpty() && fieldName(column).toUpper() == m_checkField;
}

int QueryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_loaded;
}

int QueryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant QueryTableModel::data(const QModelIndex &index, int role) const
{
    const int field = fieldIndex(index.column());
    if (!index.isValid() || field < 0 || index.row() >= m_loaded)
        return {};
    if (isCheckColumn(index.column())) {
        if (role == Qt::CheckStateRole) {
            const dbe::Field f = m_query->field(field);
            // Texts are compared, not values. Whatever differs from the checked text shows as
            // unticked, not just the unchecked value.
            const QString shown = dbe::valueDisplayText(m_query->value(index.row(), field),
                                                        f.dataType(), f.displayFormat());
            const QString checked = dbe::valueDisplayText(m_checked, f.dataType(), QString());
            return shown == checked ? Qt::Checked : Qt::Unchecked;
        }
        // Only the roles handled here differ for a check column; ValueRole, FieldNameRole and the
        // row colour are still answered below.
        if (role == Qt::DisplayRole)
            return {};
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
    }
    if (role == Qt::ForegroundRole) {
        if (!m_rowForeground)
            return {};
        const QColor colour = m_rowForeground(index.row());
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole: {
        const dbe::Field f = m_query->field(field);
        return dbe::valueDisplayText(m_query->value(index.row(), field), f.dataType(),
                                     f.displayFormat());
    }
    case ValueRole:
        return m_query->value(index.row(), field);
    case FieldNameRole:
        return m_query->field(field).fieldName();
    case Qt::TextAlignmentRole: {
        const dbe::FieldType type = m_query->field(field).dataType();
        const bool number = type == dbe::FieldType::Integer || type == dbe::FieldType::Float;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const int field = fieldIndex(section);
        if (field < 0)
            return {};
        if (role == Qt::DisplayRole)
            return isCheckColumn(section) ? QString() : m_query->field(field).displayLabel();
        if (role == FieldNameRole)
            return m_query->field(field).fieldName();
        return {};
    }
    // Vertical titles are left to Qt, which numbers the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && isCheckColumn(index.column()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool QueryTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int field = fieldIndex(index.column());
    if (role != Qt::CheckStateRole || field < 0 || !isCheckColumn(index.column()) ||
        index.row() >= m_loaded || !m_query->isOpen())
        return false;
    // Only Qt::Checked (2) ticks the box; Qt::PartiallyChecked (1) writes the unchecked value, as
    // 0 does.
    const bool checked = value.toInt() == Qt::Checked;
    // The edit applies to the query's current record, so the move must come first. Nothing here
    // moves the query back afterwards.
    m_query->moveTo(index.row());
    m_query->edit();
    m_query->field(field).setValue(checked ? m_checked : m_unchecked);
    m_query->post();
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

bool QueryTableModel::canFetchMore(const QModelIndex &parent) const
{
    // Rows of a query that fetches on demand may still be in the database.
    return !parent.isValid() && m_query && m_query->isOpen() &&
           (m_loaded < m_query->fetchedCount() || (!m_query->isFetchedAll() && !m_failed));
}

// Adds one page at most. With 256 rows loaded and a page of 256 it asks for up to 512; if the
// query has only 300, count is 44 and rows 256 to 299 are inserted. The reading is done before
// beginInsertRows, which needs the exact range in advance.
void QueryTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    int count = 0;
    try {
        count = m_query->recordCountUpTo(m_loaded + m_pageSize) - m_loaded;
    } catch (const dbe::Error &error) {
        // The rows read before the failure are shown.
        count = std::min(m_query->fetchedCount(), m_loaded + m_pageSize) - m_loaded;
        // Rows already fetched beyond this page can still be handed over later, since canFetchMore
        // checks them before it looks at m_failed.
        failed(error.message());
    }
    // The query may turn out to have ended exactly at the last page; an empty range must not be
    // announced to views.
    if (count <= 0)
        return;
    beginInsertRows(QModelIndex(), m_loaded, m_loaded + count - 1);
    m_loaded += count;
    endInsertRows();
}

} // namespace ui
