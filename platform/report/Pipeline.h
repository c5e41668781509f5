#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace report {

// The rows a report traverses. The report moves the cursor itself: first(), next() to the end,
// and back to a remembered row (recordNo/moveTo) to measure a group before placing it and to
// print a group footer with the values of the group's last row.
class Pipeline
{
public:
    virtual ~Pipeline() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual bool isEmpty() const = 0;
    virtual int recordNo() const = 0; // 0-based
    virtual void moveTo(int recordNo) = 0;

    // Value of a field of the current row; invalid (null) for a null value. An unknown name
    // throws std::invalid_argument, so a misspelt field fails loudly.
    virtual QVariant fieldValue(const QString &name) const = 0;
    virtual QMetaType::Type fieldType(const QString &name) const = 0;
};

// Rows held in memory: for tests, benchmarks and data computed by the caller.
class MemoryPipeline : public Pipeline
{
public:
    explicit MemoryPipeline(QStringList fieldNames, std::vector<QVariantList> rows = {});

    void append(QVariantList row);
    int rowCount() const { return int(m_rows.size()); }

    void first() override { m_row = 0; }
    void next() override;
    bool eof() const override { return m_row >= rowCount(); }
    bool isEmpty() const override { return m_rows.empty(); }
    int recordNo() const override { return m_row; }
    void moveTo(int recordNo) override;
    QVariant fieldValue(const QString &name) const override;
    QMetaType::Type fieldType(const QString &name) const override;

private:
    int column(const QString &name) const;

    QStringList m_fieldNames;
    std::vector<QVariantList> m_rows;
    int m_row = 0;
};

} // namespace report
