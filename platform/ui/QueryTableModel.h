#pragma once

// A table model over a query's rows, for grids.

#include "dbe/Query.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QSet>
#include <functional>
#include <vector>

namespace ui {

// Shows the rows of a dbe::Query: one column per field of the query (hidden fields left out),
// in the query's field order, titled with the field's display label (its name when it has none);
// one row per record. Cells show the field's display text (display format applied); the raw
// value is under ValueRole. Read-only.
//
// The model follows its query: it is reset whenever the query opens or closes (a closed query
// shows no columns and no rows). Rows are handed to the view in pages (canFetchMore /
// fetchMore), so a view shows the first rows of a large result at once; rowCount() counts the
// rows handed over so far, totalRowCount() every record of the query (reading them all from the
// database when the query fetches on demand, which the pages otherwise read as they go).
//
// Display labels and formats are read when a cell or title is shown; after changing them on an
// open query, call presentationChanged(); after changing rows of the query's client copy by
// code (cached edits), call rowsChanged().
//
// A failure to read more rows of a query that fetches on demand (in the background, or when the
// view asks for the next page) is told once through readFailed; the rows read before stay, and
// the view is handed no more until the query opens again.
//
// A check field is shown as a check box without text or title, the only cells the user may
// change: ticking one writes the field's checked or unchecked value into the query's client copy
// of the row (Query::edit / post, a cached edit that never reaches the database).
class QueryTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // the cell's dbe::Value (invalid = null)
        FieldNameRole,                // the column's field name (cells and horizontal titles)
    };
    static constexpr int kDefaultPageSize = 256;

    explicit QueryTableModel(QObject *parent = nullptr);
    explicit QueryTableModel(dbe::Query *query, QObject *parent = nullptr);

    dbe::Query *query() const { return m_query; }
    void setQuery(dbe::Query *query); // null: an empty model

    // Fields the view does not show, by name (letter case ignored); kept across reopenings.
    void setFieldHidden(const QString &fieldName, bool hidden = true);
    bool isFieldHidden(const QString &fieldName) const;

    // Rows handed over per fetch; at least 1.
    int pageSize() const { return m_pageSize; }
    void setPageSize(int rows);

    int totalRowCount() const; // records of the open query; 0 when closed

    // Column <-> field of the query.
    int fieldIndex(int column) const; // -1 for a column out of range
    QString fieldName(int column) const;
    int columnOfField(const QString &fieldName) const; // -1 when not shown
    dbe::Value value(int row, int column) const;

    void presentationChanged(); // titles and cells shown anew
    void rowsChanged();         // cells shown anew after cached edits made by code

    // The field shown as a check box, checked where its value, as displayed, is the display
    // text of `checked`; kept across reopenings. An empty name: none.
    void setCheckField(const QString &fieldName, const dbe::Value &checked,
                       const dbe::Value &unchecked);
    QString checkField() const { return m_checkField; }

    // Text colour of each row's cells (by record); an invalid colour keeps the view's own.
    using RowColour = std::function<QColor(int row)>;
    void setRowForeground(RowColour colour);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    Q_SIGNAL void readFailed(const QString &message);

protected:
    // Rebuilds columns and the first page from the query as it is now. Derived models that keep
    // state of their own per row or column reset it here (calling this).
    virtual void reload();

private:
    void reset();
    void failed(const QString &message); // told once per opening

    QPointer<dbe::Query> m_query;
    QSet<QString> m_hidden;    // upper-case field names
    std::vector<int> m_fields; // query field index of each column
    int m_loaded = 0;          // rows handed to the view
    int m_pageSize = kDefaultPageSize;
    bool m_failed = false; // reading more rows failed; no more pages
    QString m_checkField;  // upper case
    dbe::Value m_checked;
    dbe::Value m_unchecked;
    RowColour m_rowForeground;

    bool isCheckColumn(int column) const;
};

} // namespace ui
