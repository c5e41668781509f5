/*
 * Walks rows held in memory with a single cursor, m_row, which runs from 0 to the row count, where
 * the count itself means the end and reads of known fields give null.
 */
#include "Pipeline.h"

#include <algorithm>
#include <stdexcept>

namespace report {

MemoryPipeline::MemoryPipeline(QStringList fieldNames, std::vector<QVariantList> rows)
    : m_fieldNames(std::move(fieldNames)), m_rows(std::move(rows))
{}

void MemoryPipeline::append(QVariantList row)
{
    // Appending while the cursor stands at the end makes the new row the current one.
    m_rows.push_back(std::move(row));
}

void MemoryPipeline::next()
{
    if (!eof())
        ++m_row;
}

void MemoryPipeline::moveTo(int recordNo)
{
    m_row = std::clamp(recordNo, 0, rowCount());
}

int MemoryPipeline::column(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw std::invalid_argument("unknown pipeline field: " + name.toStdString());
    return index;
}

QVariant MemoryPipeline::fieldValue(const QString &name) const
{
    // The name is checked before the end, so a misspelt field throws even when no row is current.
    const int c = column(name);
    if (eof())
        return {};
    const QVariantList &row = m_rows[size_t(m_row)];
    return c < row.size() ? row[c] : QVariant();
}

int MemoryPipeline::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant MemoryPipeline::fieldValue(int index) const
{
    if (eof() || index < 0)
        return {};
    const QVariantList &row = m_rows[size_t(m_row)];
    return index < row.size() ? row[index] : QVariant();
}

QMetaType::Type MemoryPipeline::fieldType(const QString &name) const
{
    const int c = column(name);
    // The first valid value in the column decides, wherever the cursor stands; without one the
    // type stays unknown.
    for (const QVariantList &row : m_rows) {
        if (c < row.size() && row[c].isValid())
            return QMetaType::Type(row[c].typeId());
    }
    return QMetaType::UnknownType;
}

} // namespace report
