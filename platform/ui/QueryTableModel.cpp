// The table model that grids show a query's rows through.
#include "QueryTableModel.h"

#include "dbe/ValueConvert.h"

#include <algorithm>

namespace ui {

QueryTableModel::QueryTableModel(QObject *parent) : QAbstractTableModel(parent) {}

QueryTableModel::QueryTableModel(dbe::Query *query, QObject *parent) : QueryTableModel(parent)
{
    setQuery(query);
}

void QueryTableModel::setQuery(dbe::Query *query)
{
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    if (query) {
        // Both signals come after the query changed state, so the reset reads the new rows.
        connect(query, &dbe::Query::opened, this, &QueryTableModel::reset);
        connect(query, &dbe::Query::closed, this, &QueryTableModel::reset);
        connect(query, &QObject::destroyed, this, &QueryTableModel::reset);
    }
    reset();
}

void QueryTableModel::setFieldHidden(const QString &fieldName, bool hidden)
{
    const QString key = fieldName.toUpper();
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
    m_pageSize = std::max(1, rows);
}

int QueryTableModel::totalRowCount() const
{
    return m_query && m_query->isOpen() ? m_query->recordCount() : 0;
}

void QueryTableModel::reset()
{
    beginResetModel();
    reload();
    endResetModel();
}

void QueryTableModel::reload()
{
    m_fields.clear();
    m_loaded = 0;
    if (!m_query || !m_query->isOpen())
        return;
    for (int i = 0; i < m_query->fieldCount(); ++i) {
        if (!m_hidden.contains(m_query->field(i).fieldName().toUpper()))
            m_fields.push_back(i);
    }
    m_loaded = std::min(m_pageSize, totalRowCount());
}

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
    if (index < 0 || row < 0 || row >= m_loaded)
        return {};
    return m_query->value(row, index);
}

void QueryTableModel::presentationChanged()
{
    if (m_fields.empty())
        return;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (m_loaded > 0)
        emit dataChanged(index(0, 0), index(m_loaded - 1, columnCount() - 1));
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
            return m_query->field(field).displayLabel();
        if (role == FieldNameRole)
            return m_query->field(field).fieldName();
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool QueryTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_loaded < totalRowCount();
}

void QueryTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const int count = std::min(m_pageSize, totalRowCount() - m_loaded);
    beginInsertRows(QModelIndex(), m_loaded, m_loaded + count - 1);
    m_loaded += count;
    endInsertRows();
}

} // namespace ui
