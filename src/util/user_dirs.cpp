// Reads the XDG user-directories file the way the shell would source it: KEY="value" lines,
// "$HOME" only at the start, backslash escapes, the last assignment winning.
#include "util/user_dirs.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "util/utf8.h"
#include "util/xdg.h"

namespace util {
namespace {

std::string_view trim_left(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The text between the quotes with its escapes undone, or nothing when the quoting is broken.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            text += value[++i];
        } else if (c == '"') {
            return trim_left(value.substr(i + 1)).empty() ? std::optional(text) : std::nullopt;
        } else {
            text += c;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> user_dirs_entry(std::string_view file_text, std::string_view key, std::string_view home) {
    std::optional<std::string> found;
    std::istringstream lines{std::string(file_text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view rest = trim_left(line);
        if (!rest.starts_with(key)) continue;
        rest.remove_prefix(key.size());
        if (!rest.starts_with('=')) continue;
        auto value = unquote(rest.substr(1));
        if (!value) continue;
        if (value->starts_with("$HOME") && (value->size() == 5 || (*value)[5] == '/')) {
            if (home.empty()) continue;
            found = std::string(home) + value->substr(5);
        } else if (value->starts_with('/')) {
            found = std::move(*value);
        }
    }
    return found;
}

std::expected<std::filesystem::path, std::string> user_download_dir() {
    const auto config = user_config_dir();
    const auto home = home_dir();
    std::optional<std::string> dir;
    if (config) {
        std::ifstream in(*config / "user-dirs.dirs", std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        dir = user_dirs_entry(text.str(), "XDG_DOWNLOAD_DIR", home ? home->string() : std::string());
    }
    if (!dir || dir->empty()) {
        // No download folder named: ~/Downloads, as browsers do, made when missing.
        if (!home) return std::unexpected("no download directory: no home directory is known");
        const std::filesystem::path fallback = *home / "Downloads";
        if (::mkdir(fallback.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected("cannot create the download directory " + fallback.string() + ": " +
                                   std::system_category().message(errno));
        return fallback;
    }
    // A NUL would cut the path short at the first system call.
    if (!is_utf8(*dir) || dir->contains('\0'))
        return std::unexpected("the download directory is not a UTF-8 path: XDG_DOWNLOAD_DIR in " +
                               (*config / "user-dirs.dirs").string());
    return std::filesystem::path(*dir);
}

}  // namespace util
