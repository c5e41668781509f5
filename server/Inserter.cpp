// Rows written many to one INSERT.
#include "Inserter.h"

namespace server {

// Keeps a reference to the connection, so the connection must outlive the inserter. A batch size
// below 1 becomes 1, and then each row is written as soon as it is added.
Inserter::Inserter(dbe::Connection &connection, const QString &table, const QStringList &columns,
                   int rowsPerStatement)
    : m_connection(connection), m_table(table), m_columns(columns),
      m_rowsPerStatement(std::max(1, rowsPerStatement))
{
    // One name for each value of a full batch: 3 columns and 200 rows give P1 to P600. flush and
    // statement both take names by position, which is what ties a value to its placeholder.
    for (int k = 0; k < m_rowsPerStatement * int(columns.size()); ++k)
        m_names << QStringLiteral("P%1").arg(k + 1);
    m_full = statement(m_rowsPerStatement);
}

void Inserter::row(std::initializer_list<dbe::Value> values)
{
    // flush gets the row count by dividing by the number of columns, so every row must bring
    // exactly one value per column.
    Q_ASSERT(values.size() == size_t(m_columns.size()));
    m_values.insert(m_values.end(), values.begin(), values.end());
    if (m_values.size() == size_t(m_rowsPerStatement * m_columns.size()))
        flush();
}

void Inserter::row(const std::vector<dbe::Value> &values)
{
    Q_ASSERT(values.size() == size_t(m_columns.size()));
    m_values.insert(m_values.end(), values.begin(), values.end());
    if (m_values.size() == size_t(m_rowsPerStatement * m_columns.size()))
        flush();
}

void Inserter::flush()
{
    if (m_values.empty())
        return;
    // Values lie row after row in one flat vector: 150 values over 3 columns are 50 rows.
    const int rows = int(m_values.size() / size_t(m_columns.size()));
    dbe::Bindings bindings;
    bindings.reserve(qsizetype(m_values.size()));
    for (size_t k = 0; k < m_values.size(); ++k)
        bindings.insert(m_names[qsizetype(k)], m_values[k]);
    // Only a shorter last batch needs its own text. If execute throws, the clear below is not
    // reached, so the rows stay for pendingRows or another flush.
    m_connection.execute(rows == m_rowsPerStatement ? m_full : statement(rows), bindings);
    m_values.clear();
}

std::vector<std::vector<dbe::Value>> Inserter::pendingRows() const
{
    std::vector<std::vector<dbe::Value>> rows;
    const size_t width = size_t(m_columns.size());
    for (size_t k = 0; k + width <= m_values.size(); k += width)
        rows.emplace_back(m_values.begin() + qsizetype(k), m_values.begin() + qsizetype(k + width));
    return rows;
}

// For table T, columns A and B and 2 rows: INSERT INTO T (A, B) VALUES (:P1, :P2), (:P3, :P4).
// Table and column names go in unquoted, as given.
QString Inserter::statement(int rows) const
{
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                      .arg(m_table, m_columns.join(QStringLiteral(", ")));
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        sql += r ? QStringLiteral(", (") : QStringLiteral("(");
        for (int c = 0; c < m_columns.size(); ++c)
            sql += (c ? QStringLiteral(", :") : QStringLiteral(":")) + m_names[n++];
        sql += QLatin1Char(')');
    }
    return sql;
}

} // namespace server
