#pragma once

#include "diag/DebugLog.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace nembra {

// The columns a log line splits into, in the order of the list's sub-items.
struct LogLineFields {
    QStringView module;
    QStringView procedure;
    QStringView category;
    QStringView value;
    QStringView content;
    QStringView dateTime;
};

// Splits one log line: category, tab, date and time, tab, then "module: (procedure) content, value".
LogLineFields SplitLogLine(QStringView line);

// The debug window's log list. It keeps each line as the log gives it and where its
// columns lie in it, and a reload only reads what the log gained or dropped since the last one.
class LogListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogListModel(QObject* parent = nullptr);

    struct Column {
        QString header;
        QString key;
        int width = 0;
    };
    void addColumn(const QString& header, const QString& key, int width);
    const std::vector<Column>& columns() const { return columns_; }
    void setHeaderIcon(int column, const QIcon& icon);
    QIcon headerIcon(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a cell, as the list shows it.
    QString text(int row, int column) const;
    // The running number of the line a row shows; it stays with the line whatever the order.
    uint64_t lineNumber(int row) const;

    // Brings the rows up to the log and puts them back in the order newest first.
    void reload(const DebugLog& log);
    // Forgets every row, so the next reload reads the whole log.
    void clear();

    // Orders the rows by a column's text; the first column orders by its number.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // A row's running number, at least six digits: lines are counted from 1 since the log's reset,
    // dropped ones included, so a row keeps its number when older lines go.
    static QString NumberText(uint64_t number);

private:
    using Span = LogSpan;
    struct Row {
        QString line;
        LogSpans fields;
    };

    static Row parse(const QString& line);
    // The log's line at a position, split.
    static Row rowAt(const DebugLog& log, std::size_t index);
    int storageRow(int viewRow) const;
    QStringView field(const Row& row, int column) const;
    uint64_t endNumber() const { return firstNumber_ + rows_.size(); }
    void readAll(const DebugLog& log);
    // Takes in what the log gained and dropped, keeping the rows still held.
    void follow(const DebugLog& log, bool tellViews);

    std::vector<Column> columns_;
    std::vector<QIcon> icons_;
    std::deque<Row> rows_;
    uint64_t firstNumber_ = 0; // log position (dropped lines included) of rows_.front()
    uint64_t logResets_ = 0; // the log's reset count when rows_ was read
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    std::vector<int> order_; // view row -> storage row, used only when sorted by another column
};

} // namespace nembra
