#include "Launcher.h"

#include <glib.h>

#include <cstdio>

namespace keyhook {

namespace {

// g_shell_parse_argv takes a '#' starting a word for a comment and drops the rest of the line;
// here it is a character like any other, so every one outside quotes is escaped first.
std::string WithoutComments(const std::string& options)
{
    std::string out;
    out.reserve(options.size() + 8);
    char quote = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const char c = options[i];
        if (quote == '\'') {
            quote = c == '\'' ? 0 : quote;
        } else if (c == '\\' && i + 1 < options.size()) {
            out += c;
            out += options[++i];
            continue;
        } else if (quote == '"') {
            quote = c == '"' ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

bool SplitOptions(const std::string& options, std::vector<std::string>& arguments, std::string* error)
{
    arguments.clear();
    if (options.find_first_not_of(" \t\r\n") == std::string::npos)
        return true; // g_shell_parse_argv refuses an empty line; no options is fine here
    gint argc = 0;
    gchar** argv = nullptr;
    GError* err = nullptr;
    if (!g_shell_parse_argv(WithoutComments(options).c_str(), &argc, &argv, &err)) {
        if (error)
            *error = err ? err->message : "cannot split";
        g_clear_error(&err);
        return false;
    }
    for (gint i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    g_strfreev(argv);
    return true;
}

pid_t StartProgram(const std::string& path, const std::string& options)
{
    std::vector<std::string> arguments;
    std::string error;
    if (!SplitOptions(options, arguments, &error)) {
        std::fprintf(stderr, "keyhook: options of %s: %s\n", path.c_str(), error.c_str());
        return -1;
    }
    std::vector<gchar*> argv;
    argv.push_back(const_cast<gchar*>(path.c_str()));
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Without DO_NOT_REAP_CHILD glib starts the program through an intermediate child that exits
    // at once, so no zombie is left behind in the host program; descriptors are not inherited.
    GPid pid = 0;
    GError* err = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, &err)) {
        std::fprintf(stderr, "keyhook: cannot start %s: %s\n", path.c_str(), err ? err->message : "");
        g_clear_error(&err);
        return -1;
    }
    return pid;
}

} // namespace keyhook
