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

    // The same by position, for code that reads the same fields row after row: the position of
    // a name (-1 when unknown), and the value of the field at that position in the current row.
    // Positions hold while the pipeline's rows stay the same, as during a report's production;
    // rows read anew (a query opened again) may number the fields otherwise.
    virtual int fieldIndex(const QString &name) const = 0;
    virtual QVariant fieldValue(int index) const = 0;
};

// Reads one named field of pipelines row after row: its position is looked up once for each
// production (`generation`, a number no other production has) and pipeline, and again when the
// name changes; a name the pipeline does not know is read by name, which fails as it does.
class FieldReader
{
public:
    QVariant read(const Pipeline &pipeline, const QString &name, uint64_t generation) const
    {
        if (generation != m_generation || &pipeline != m_pipeline || name != m_name) {
            m_index = pipeline.fieldIndex(name);
            m_generation = generation;
            m_pipeline = &pipeline;
            m_name = name;
        }
        return m_index >= 0 ? pipeline.fieldValue(m_index) : pipeline.fieldValue(name);
    }

private:
    mutable uint64_t m_generation = 0;
    mutable const Pipeline *m_pipeline = nullptr;
    mutable QString m_name;
    mutable int m_index = -1;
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
    int fieldIndex(const QString &name) const override;
    QVariant fieldValue(int index) const override;

private:
    int column(const QString &name) const;

    QStringList m_fieldNames;
    std::vector<QVariantList> m_rows;
    int m_row = 0;
};

} // namespace report
