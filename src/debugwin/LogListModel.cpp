/*
 * Feeds a table view from the debug log while keeping rows of its own, held oldest first together
 * with the log position of the first. A reload compares those positions with the log's and either
 * reads everything again or only refreshes, drops and adds what changed. What a view shows is a
 * mapping on top of that: storageRow() reverses the storage, passes it straight through or looks
 * in order_ after a sort by text. Reloading returns to newest first, so a caller that wants
 * another order must sort again afterwards.
 */
#include "debugwin/LogListModel.h"

#include "diag/DebugLog.h"
#include "diag/StringFunctions.h"

#include <algorithm>
#include <numeric>

namespace nembra {

// The views returned point into the characters of the line, so they live only as long as those do.
// For "User\tnow\tMain: (Load) size, 5" the module is Main, the procedure Load, the content size
// and the value 5.
LogLineFields SplitLogLine(QStringView line)
{
    const QStringView tab(u"\t");
    LogLineFields f;
    f.category = TrimSpaces(TextBefore(line, tab));
    QStringView rest = TextAfter(line, tab);
    f.dateTime = TrimSpaces(TextBefore(rest, tab));
    rest = TextAfterLast(rest, tab);
    f.module = TrimSpaces(TextBefore(rest, u":"));
    rest = TextAfter(rest, u":");
    f.procedure = TrimSpaces(TextBefore(TextAfter(rest, u"("), u")"));
    rest = TextAfter(rest, u")");
    f.value = TrimSpaces(TextAfterLast(rest, u","));
    f.content = TrimSpaces(TextBefore(rest, u","));
    return f;
}

LogListModel::LogListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Both lists grow together inside the insert signals, so one column index serves columns_ and
// icons_ alike.
void LogListModel::addColumn(const QString& header, const QString& key, int width)
{
    const int at = int(columns_.size());
    beginInsertColumns({}, at, at);
    columns_.push_back({header, key, width});
    icons_.emplace_back();
    endInsertColumns();
}

void LogListModel::setHeaderIcon(int column, const QIcon& icon)
{
    if (column < 0 || column >= int(icons_.size()))
        return;
    // Every reload sets the pictures again; an unchanged one must not repaint the header.
    if (icons_[std::size_t(column)].cacheKey() == icon.cacheKey())
        return;
    icons_[std::size_t(column)] = icon;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QIcon LogListModel::headerIcon(int column) const
{
    return column >= 0 && column < int(icons_.size()) ? icons_[std::size_t(column)] : QIcon();
}

int LogListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int LogListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QString LogListModel::NumberText(uint64_t number)
{
    // Pads with zeros to six digits: 42 gives 000042, while 1234567 keeps its seven.
    return QStringLiteral("%1").arg(number, 6, 10, QChar(u'0'));
}

LogListModel::Row LogListModel::parse(const QString& line)
{
    Row row;
    row.line = line;
    const LogLineFields f = SplitLogLine(row.line);
    // This order fixes the column numbers: field() reads column c from entry c - 1, so the module
    // is column 1 and the date and time column 6.
    const QStringView parts[] = {f.module, f.procedure, f.category, f.value, f.content, f.dateTime};
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        // An empty piece may be a view of nothing at all, so it gets no position.
        if (!parts[i].isEmpty())
            row.fields[i] = {int32_t(parts[i].data() - row.line.constData()), int32_t(parts[i].size())};
    }
    return row;
}

LogListModel::Row LogListModel::rowAt(const DebugLog& log, std::size_t index)
{
    // When lineAt() returns false only the line is used, and parse() works out the positions from
    // its text.
    Row row;
    if (!log.lineAt(index, row.line, row.fields))
        return parse(row.line);
    return row;
}

int LogListModel::storageRow(int viewRow) const
{
    // There is no range check here, so the view row must already be known to exist. With five rows
    // newest first, view row 0 is storage row 4.
    if (!order_.empty())
        return order_[std::size_t(viewRow)];
    return sortOrder_ == Qt::DescendingOrder ? int(rows_.size()) - 1 - viewRow : viewRow;
}

QStringView LogListModel::field(const Row& row, int column) const
{
    const Span s = row.fields[std::size_t(column - 1)];
    return QStringView(row.line).mid(s.at, s.size);
}

QString LogListModel::text(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= int(columns_.size()) || column > 6)
        return {};
    // The number is computed, not stored: with ten lines dropped before the first row held,
    // storage row 0 shows 000011.
    const int k = storageRow(row);
    if (column == 0)
        return NumberText(firstNumber_ + uint64_t(k) + 1);
    return field(rows_[std::size_t(k)], column).toString();
}

uint64_t LogListModel::lineNumber(int row) const
{
    // Real numbers start at 1, so 0 can stand for a row that does not exist.
    if (row < 0 || row >= int(rows_.size()))
        return 0;
    return firstNumber_ + uint64_t(storageRow(row)) + 1;
}

QVariant LogListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return text(index.row(), index.column());
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return columns_[std::size_t(section)].header;
    if (role == Qt::DecorationRole && !icons_[std::size_t(section)].isNull())
        return icons_[std::size_t(section)];
    return {};
}

void LogListModel::readAll(const DebugLog& log)
{
    // Sends no signals of its own, so it has to run inside a model reset.
    rows_.clear();
    firstNumber_ = log.dropped();
    logResets_ = log.resets();
    for (std::size_t i = 0; i < log.size(); ++i)
        rows_.push_back(rowAt(log, i));
}

void LogListModel::clear()
{
    beginResetModel();
    // The sort settings stay as they are; it is the empty rows_ that makes the next reload() read
    // everything.
    rows_.clear();
    firstNumber_ = 0;
    order_.clear();
    endResetModel();
}

void LogListModel::reload(const DebugLog& log)
{
    // Positions count dropped lines too: 10 dropped and 5 held cover 10 up to, but not including,
    // 15.
    const uint64_t logFirst = log.dropped();
    const uint64_t logEnd = logFirst + log.size();
    // A log that went back (a reset) has nothing in common with the rows held.
    const bool reread = rows_.empty() || log.resets() != logResets_ || logFirst < firstNumber_ || logEnd < endNumber();
    // follow() can tell views about single rows only while the list is newest first, since its row
    // numbers assume that. Any other order is rebuilt under a reset, though rows still held are
    // kept.
    if (reread || !order_.empty() || sortOrder_ != Qt::DescendingOrder) {
        beginResetModel();
        if (reread)
            readAll(log);
        else
            follow(log, false);
        order_.clear();
        sortColumn_ = 0;
        sortOrder_ = Qt::DescendingOrder;
        endResetModel();
        return;
    }
    follow(log, true);
}

void LogListModel::follow(const DebugLog& log, bool tellViews)
{
    const uint64_t logFirst = log.dropped();
    const uint64_t logEnd = logFirst + log.size();

    // The log fills its last element in place only while it is blank.
    if (endNumber() > logFirst) {
        Row& last = rows_.back();
        // The log counts from its first line still held: with rows ending at 15 and a log starting
        // at 12, the index is 2.
        Row now = rowAt(log, std::size_t(endNumber() - 1 - logFirst));
        if (now.line != last.line) {
            last = std::move(now);
            if (tellViews)
                Q_EMIT dataChanged(index(0, 0), index(0, columnCount() - 1));
        }
    }

    // Newest first: the dropped oldest rows are at the bottom, the new ones go on top.
    if (logFirst > firstNumber_) {
        // Five rows starting at 10 lose two when the log starts at 12, and those are view rows 3
        // and 4.
        const int n = int(rows_.size());
        const int gone = int(std::min<uint64_t>(logFirst - firstNumber_, uint64_t(n)));
        if (tellViews)
            beginRemoveRows({}, n - gone, n - 1);
        rows_.erase(rows_.begin(), rows_.begin() + gone);
        // With nothing left, the start jumps to the log's own. Otherwise endNumber() could lie
        // below logFirst, and i - logFirst in the loop below would wrap around.
        firstNumber_ = rows_.empty() ? logFirst : firstNumber_ + uint64_t(gone);
        if (tellViews)
            endRemoveRows();
    }
    if (logEnd > endNumber()) {
        // Taken before the loop because endNumber() moves with each row added. Going from 15 to 18
        // inserts view rows 0 to 2.
        const uint64_t from = endNumber();
        if (tellViews)
            beginInsertRows({}, 0, int(logEnd - from) - 1);
        for (uint64_t i = from; i < logEnd; ++i)
            rows_.push_back(rowAt(log, std::size_t(i - logFirst)));
        if (tellViews)
            endInsertRows();
    }
}

void LogListModel::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= int(columns_.size()))
        return;
    // The signal comes before the persistent indexes are read, as views may create some in answer
    // to it. Their rows are then turned into storage rows under the old order, before the sort
    // fields change.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> storage;
    storage.reserve(std::size_t(before.size()));
    for (const QModelIndex& i : before)
        storage.push_back(storageRow(i.row()));

    sortColumn_ = column;
    sortOrder_ = order;
    order_.clear();
    // Sorting by number needs no table: order_ stays empty and storageRow() computes the row.
    if (column > 0 && column <= 6) {
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), 0);
        // Ties keep the order of their numbers, so a second sort does not shuffle equal rows.
        const auto less = [this, column](int a, int b) {
            return field(rows_[std::size_t(a)], column).compare(field(rows_[std::size_t(b)], column), Qt::CaseInsensitive) < 0;
        };
        // Descending swaps the arguments instead of reversing the result, which would also turn
        // equal rows round.
        if (order == Qt::AscendingOrder)
            std::stable_sort(order_.begin(), order_.end(), less);
        else
            std::stable_sort(order_.begin(), order_.end(), [&less](int a, int b) { return less(b, a); });
    }

    // The inverse of order_: {2, 0, 1} gives {1, 2, 0}, so a saved storage row finds its new view
    // row without a search.
    std::vector<int> viewOf;
    if (!order_.empty()) {
        viewOf.resize(order_.size());
        for (std::size_t r = 0; r < order_.size(); ++r)
            viewOf[std::size_t(order_[r])] = int(r);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int k = storage[std::size_t(i)];
        const int row = !viewOf.empty() ? viewOf[std::size_t(k)]
            : order == Qt::DescendingOrder ? int(rows_.size()) - 1 - k
                                           : k;
        after.push_back(index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace nembra
