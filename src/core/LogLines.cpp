#include "core/LogLines.h"

#include <algorithm>

namespace nembra {

namespace {

// A line of nothing but spaces counts as empty: the next entry takes its place.
bool OnlySpaces(const QString& line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' '; });
}

} // namespace

void DebugLog::reset()
{
    lines_.clear();
    lines_.emplace_back();
    dropped_ = 0;
    ++resets_;
}

void DebugLog::append(const QString& line)
{
    if (!OnlySpaces(lines_.back())) {
        if (lines_.size() >= kCapacity) {
            lines_.pop_front();
            ++dropped_;
        }
        lines_.emplace_back();
    }
    lines_.back() = line;
}

} // namespace nembra
