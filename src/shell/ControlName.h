#pragma once

#include <QString>

namespace nembra {

// The object name of a member of a control family: ControlName("imgCommon", 3) is "imgCommon(3)".
inline QString ControlName(const char* family, int index)
{
    return QLatin1String(family) + u'(' + QString::number(index) + u')';
}

} // namespace nembra
