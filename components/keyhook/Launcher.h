#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace keyhook {

// The options split into arguments by the shell's quoting rules, without a shell: nothing is
// expanded, substituted or run, and ';', '|', '&' are plain characters. False on unbalanced quotes.
bool SplitOptions(const std::string& options, std::vector<std::string>& arguments, std::string* error = nullptr);

// Starts `path` (looked up in PATH when it has no '/') with the split options, detached from this
// process. The new process's id, or -1 (the reason on stderr).
pid_t StartProgram(const std::string& path, const std::string& options);

} // namespace keyhook
