/*
 * Lets a report walk a database query by passing the cursor calls and field reads on to it. A
 * query that is missing or not open looks like one without rows: cursor moves do nothing, eof()
 * and isEmpty() are true and recordNo() is 0. The end has a position of its own, the record count,
 * which recordNo() and moveTo() share.
 */
#include "QueryPipeline.h"

#include "dbe/Field.h"
#include "dbe/Query.h"

namespace report {

namespace {

QMetaType::Type metaType(dbe::FieldType type)
{
    switch (type) {
    case dbe::FieldType::String:
    case dbe::FieldType::Memo:
        return QMetaType::QString;
    case dbe::FieldType::Integer:
        return QMetaType::LongLong;
    case dbe::FieldType::Float:
        return QMetaType::Double;
    case dbe::FieldType::Date:
        return QMetaType::QDate;
    case dbe::FieldType::DateTime:
        return QMetaType::QDateTime;
    case dbe::FieldType::Blob:
        return QMetaType::QByteArray;
    case dbe::FieldType::Unknown:
        break;
    }
    return QMetaType::UnknownType;
}

} // namespace

QueryPipeline::QueryPipeline(dbe::Query *query) : m_query(query) {}

bool QueryPipeline::isOpen() const
{
    return m_query && m_query->isOpen();
}

void QueryPipeline::first()
{
    if (isOpen())
        m_query->first();
}

void QueryPipeline::next()
{
    if (isOpen())
        m_query->next();
}

bool QueryPipeline::eof() const
{
    return !isOpen() || m_query->eof();
}

bool QueryPipeline::isEmpty() const
{
    return !isOpen() || m_query->isEmpty();
}

int QueryPipeline::recordNo() const
{
    // Giving the record count at the end lets moveTo() bring the cursor back there: with 5 rows, a
    // remembered 5 means the end, not a row.
    return isOpen() ? (m_query->eof() ? m_query->recordCount() : m_query->recNo()) : 0;
}

void QueryPipeline::moveTo(int recordNo)
{
    if (!isOpen())
        return;
    if (recordNo >= m_query->recordCount()) {
        m_query->last();
        m_query->next(); // past the last row: eof
    } else {
        m_query->moveTo(recordNo);
    }
}

QVariant QueryPipeline::fieldValue(const QString &name) const
{
    if (!m_query)
        return {};
    return m_query->fieldByName(name).value();
}

int QueryPipeline::fieldIndex(const QString &name) const
{
    // Without a query, the -1 makes FieldReader read by name, which then gives a null value.
    return m_query ? m_query->fieldIndex(name) : -1;
}

QVariant QueryPipeline::fieldValue(int index) const
{
    if (!m_query || index < 0 || index >= m_query->fieldCount())
        return {};
    return m_query->field(index).value();
}

QMetaType::Type QueryPipeline::fieldType(const QString &name) const
{
    if (!m_query)
        return QMetaType::UnknownType;
    return metaType(m_query->fieldByName(name).dataType());
}

} // namespace report
