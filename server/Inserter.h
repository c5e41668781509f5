#pragma once

// Rows of one table written through the database engine many at a time (the demo data set, the
// copy of a database): one INSERT with a VALUES list of up to `rowsPerStatement` rows, the same
// text for every full batch.
#include "dbe/Connection.h"

#include <QStringList>
#include <initializer_list>
#include <vector>

namespace server {

class Inserter
{
public:
    static constexpr int kRowsPerStatement = 200;

    Inserter(dbe::Connection &connection, const QString &table, const QStringList &columns,
             int rowsPerStatement = kRowsPerStatement);

    // One row, its values in the order of the columns (a null value is NULL). Writes the batch
    // when it is full. Throws dbe::Error.
    void row(std::initializer_list<dbe::Value> values);
    void row(const std::vector<dbe::Value> &values);
    // Writes the rows not written yet. Throws dbe::Error, and then keeps them (pendingRows).
    void flush();

    // The rows not written yet (those of a batch whose INSERT failed), and their dropping.
    std::vector<std::vector<dbe::Value>> pendingRows() const;
    void discard() { m_values.clear(); }

private:
    QString statement(int rows) const;

    dbe::Connection &m_connection;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement;
    QStringList m_names;
    QString m_full;
    std::vector<dbe::Value> m_values;
};

} // namespace server
