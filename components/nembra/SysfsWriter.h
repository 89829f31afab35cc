#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nembra::longrun {

// Writes one value to a kernel attribute; answers 0 or the errno the system refused it with.
// Injectable so tests can play a kernel that says EINVAL, EPERM or EBUSY to one particular file.
using SysfsWriter = std::function<int(const std::string& path, std::string_view value)>;

// The real writer: open, one write of the value and a line break, close.
int WriteSysfsValue(const std::string& path, std::string_view value);

} // namespace nembra::longrun
