#pragma once

#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <vector>

namespace nembra {

// A panel as the X server knows it: its rectangle on the root and what it reserves, in the
// order of _NET_WM_STRUT_PARTIAL (left, right, top, bottom, then the start and end of each
// side's range). A plain _NET_WM_STRUT fills the first four and leaves the ranges whole.
struct DockWindow {
    QRect frame;
    std::array<uint32_t, 12> strut{};
    bool hasStrut = false;
};

// The part of `monitor` the docks standing on it leave free, all in device pixels of the root
// (`root` its size). A dock counts only where its window lies on the monitor: there both its
// reserved ranges and its own rectangle take their side off, so a panel on another monitor
// reserves nothing here, and one whose strut is measured from a taller root still does.
QRect MonitorWorkArea(QRect monitor, QSize root, const std::vector<DockWindow>& docks);

} // namespace nembra
