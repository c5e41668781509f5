#pragma once

#include "Pipeline.h"

namespace dbe {
class Query;
}

namespace report {

// A pipeline over a database engine query. The caller opens the query; the pipeline only moves
// its cursor and reads its fields.
class QueryPipeline : public Pipeline
{
public:
    explicit QueryPipeline(dbe::Query *query = nullptr);

    dbe::Query *query() const { return m_query; }
    void setQuery(dbe::Query *query) { m_query = query; }

    void first() override;
    void next() override;
    bool eof() const override;
    bool isEmpty() const override;
    int recordNo() const override;
    void moveTo(int recordNo) override;
    QVariant fieldValue(const QString &name) const override;
    QMetaType::Type fieldType(const QString &name) const override;
    int fieldIndex(const QString &name) const override;
    QVariant fieldValue(int index) const override;

private:
    bool isOpen() const;
    dbe::Query *m_query;
};

} // namespace report
