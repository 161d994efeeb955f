// The command line of a start, matched against the document's handlers; the table of launched
// files that the page reads through the bridge.
#include "app/launch.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/admission.h"
#include "util/json.h"
#include "util/unique_fd.h"

namespace app {
namespace {

// Folds ASCII letters only, whatever the locale, so schemes and extensions compare the same on
// every system; bytes of a UTF-8 name outside ASCII pass through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return out;
}

// The scheme of an absolute URI, lower-cased; nothing for a path. One letter before a colon is
// taken for no scheme, so that a name like "c:notes" stays a file name.
std::optional<std::string> uri_scheme(std::string_view argument) {
    // The first colon decides. "Mailto:a@b" has it at index 6 and gives "mailto";
    // "./notes:today.md" starts with a dot and stays a path, whereas a bare "notes:today.md"
    // counts as a link with the scheme "notes".
    const auto colon = argument.find(':');
    if (colon == std::string_view::npos || colon < 2 || !g_ascii_isalpha(argument.front())) return std::nullopt;
    for (char c : argument.substr(0, colon))
        if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    return lower(argument.substr(0, colon));
}

bool matches_type(std::string_view accepted, std::string_view type) {
    // An empty type means the system knows none, so it fits nothing here and the file is left to
    // the match by extension.
    if (type.empty()) return false;
    if (accepted.ends_with("/*")) return type.starts_with(accepted.substr(0, accepted.size() - 1));
    return accepted == type;
}

bool matches_extension(const std::vector<std::string>& extensions, std::string_view name) {
    const std::string lowered = lower(name);
    return std::ranges::any_of(extensions, [&](const std::string& extension) {
        const std::string wanted = lower(extension);
        // The name must be longer than the extension, so a file called just ".md" does not match
        // ".md", while "A.MD" does.
        return lowered.size() > wanted.size() && lowered.ends_with(wanted);
    });
}

// The handler and the accepted type that fit the file: its content type first, then its name.
struct Match {
    // Points into the vector given to match_file, so it is valid only while that vector lives
    // unchanged; null means that no handler fits.
    const FileHandler* handler = nullptr;
    std::string type;
};

Match match_file(const std::vector<FileHandler>& handlers, const std::string& name, const std::string& type) {
    // This pass goes through all handlers before any extension is looked at, so a later handler
    // that accepts the type wins over an earlier one that fits only the name. Within a pass,
    // document order decides.
    for (const auto& handler : handlers)
        for (const auto& accept : handler.accept)
            if (matches_type(accept.type, type)) return {&handler, type};
    for (const auto& handler : handlers)
        for (const auto& accept : handler.accept)
            if (matches_extension(accept.extensions, name)) {
                // The system may not know the type that the handler names for the extension.
                const bool known = !type.empty() && type != "application/octet-stream" && type != "text/plain";
                return {&handler, known || accept.type.ends_with("/*") ? type : accept.type};
            }
    return {};
}

std::optional<std::string> file_path(std::string_view argument, bool is_uri, const std::string& directory) {
    if (is_uri) {
        g_autofree char* path = g_filename_from_uri(std::string(argument).c_str(), nullptr, nullptr);
        if (!path) return std::nullopt;
        return std::string(path);
    }
    std::filesystem::path path(argument);
    // The base is the caller's directory and not the process's own working directory: "../x.md"
    // given with "/home/u" becomes "/home/x.md" after the normalization below, which works on the
    // text alone.
    if (path.is_relative()) path = std::filesystem::path(directory) / path;
    return path.lexically_normal().string();
}

void add_file(LaunchPlan& plan, const std::string& action, LaunchFile file) {
    // Only a launch that already carries files is joined. One made for a link or for --open-page
    // has none and stays separate, even when its address equals the handler's action.
    for (auto& launch : plan.launches)
        if (launch.url == action && !launch.files.empty()) return launch.files.push_back(std::move(file));
    plan.launches.push_back({action, {std::move(file)}});
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string> arguments) {
    CommandLine line;
    // Cleared by "--", after which everything is an argument, even a file named "--hidden".
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "--hidden") {
            line.hidden = true;
        } else if (options && argument == "--open-page") {
            // The next argument is taken as the address whatever it looks like, and ++i keeps the
            // loop from reading it again. When the option is repeated, the last address stands.
            if (i + 1 == arguments.size())
                line.refused.push_back("--open-page needs an address");
            else
                line.open_page = arguments[++i];
        } else if (options && argument.starts_with("--open-page=")) {
            line.open_page = argument.substr(std::string_view("--open-page=").size());
        } else if (options && argument.starts_with("-") && argument != "-") {
            // An unknown option is noted and parsing goes on, so the rest of the command line
            // still takes effect. A lone "-" is not an option and falls through to the arguments.
            line.refused.push_back("unknown option " + argument);
        } else {
            line.arguments.push_back(argument);
        }
    }
    return line;
}

std::string handler_address(std::string_view url_template, std::string_view link) {
    static constexpr std::string_view kKept = "-_.!~*'()";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    // Works byte by byte, so a character of several UTF-8 bytes yields one escape for each. The
    // unsigned type keeps c >> 4 within 0 to 15 as an index: ':' is 0x3A and gives "%3A", so
    // "mailto:a@b" becomes "mailto%3Aa%40b".
    for (unsigned char c : link) {
        if (g_ascii_isalnum(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    std::string url(url_template);
    // Only the first "%s" is filled in; a template without one is returned as it is.
    if (const auto at = url.find("%s"); at != std::string::npos) url.replace(at, 2, escaped);
    return url;
}

LaunchPlan plan_launches(const AppDocument& document, const CommandLine& command_line, const std::string& directory,
                         const ContentTypeOf& content_type_of) {
    LaunchPlan plan;
    plan.refused = command_line.refused;
    // The first window's address defines the app's origin. Without windows it stays empty, and
    // then every --open-page is refused.
    const std::string origin =
        document.windows.empty() ? std::string() : util::uri_origin_text(document.windows[0].url);
    // Handled before the arguments, so its launch comes first wherever the option stood on the
    // command line.
    if (command_line.open_page) {
        const std::string& url = *command_line.open_page;
        if (!origin.empty() && util::uri_origin(url) && util::uri_origin_text(url) == origin)
            plan.launches.push_back({url, {}});
        else
            plan.refused.push_back("--open-page " + url + ": not an address of the app's origin " + origin);
    }
    for (const std::string& argument : command_line.arguments) {
        const auto scheme = uri_scheme(argument);
        // "file" is the one scheme that goes on to the file branch; from there on, a scheme being
        // present means a file URI.
        if (scheme && *scheme != "file") {
            const auto handler = std::ranges::find(document.protocol_handlers, *scheme, &ProtocolHandler::protocol);
            if (handler == document.protocol_handlers.end())
                plan.refused.push_back(argument + ": the app handles no " + *scheme + ": links");
            else
                plan.launches.push_back({handler_address(handler->url, argument), {}});
            continue;
        }
        const auto path = file_path(argument, scheme.has_value(), directory);
        struct stat status {};
        // stat follows symbolic links, so a link to a regular file is accepted, while directories,
        // pipes and devices are refused before the content type is asked for.
        if (!path || stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            plan.refused.push_back(argument + ": not a file");
            continue;
        }
        const std::string name = std::filesystem::path(*path).filename().string();
        const Match match = match_file(document.file_handlers, name, content_type_of(*path));
        if (!match.handler) {
            plan.refused.push_back(argument + ": the app opens no files of this kind");
            continue;
        }
        add_file(plan, match.handler->action, {*path, name, match.type});
    }
    return plan;
}

void LaunchFiles::add(const Launch& launch) {
    // A launch without files has nothing for the page to fetch, so it uses up no numbers.
    if (launch.files.empty()) return;
    std::lock_guard lock(mutex_);
    PendingLaunch pending{launch.url, {}};
    for (const LaunchFile& file : launch.files) {
        // Each entry is kept twice under the same number: in the pending launch, which take()
        // empties, and in handed_out_, which lets find() answer after that.
        pending.files.push_back({next_id_++, file});
        handed_out_.push_back(pending.files.back());
    }
    pending_.push_back(std::move(pending));
}

std::vector<LaunchFiles::PendingLaunch> LaunchFiles::take() {
    std::lock_guard lock(mutex_);
    // Handing over and emptying happen under one lock, so two callers cannot get the same launch;
    // a second call with no add() between gets an empty list.
    return std::exchange(pending_, {});
}

std::optional<LaunchFile> LaunchFiles::find(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    const auto entry = std::ranges::find(handed_out_, id, &Entry::id);
    if (entry == handed_out_.end()) return std::nullopt;
    // Returns a copy, so the caller can read the file after the lock is released, while add() may
    // be moving the vector's entries.
    return entry->file;
}

std::string LaunchFiles::to_json(const std::vector<PendingLaunch>& launches) {
    using util::json::append_quoted;
    std::string out = "[";
    for (const auto& launch : launches) {
        if (out.size() > 1) out += ',';
        out += "{\"targetURL\":";
        append_quoted(out, launch.url);
        out += ",\"files\":[";
        bool first = true;
        // The path is left out: the page learns only the number, the name and the type, and refers
        // to the file by that number.
        for (const auto& [id, file] : launch.files) {
            if (!std::exchange(first, false)) out += ',';
            out += "{\"id\":" + std::to_string(id) + ",\"name\":";
            append_quoted(out, file.name);
            out += ",\"type\":";
            append_quoted(out, file.type);
            out += '}';
        }
        out += "]}";
    }
    return out + "]";
}

LaunchFiles& launch_files() {
    static LaunchFiles files;
    return files;
}

std::expected<std::string, std::string> read_launch_file(const LaunchFile& file, std::size_t limit) {
    util::UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected("cannot open " + file.name + ": " + std::strerror(errno));
    // The check is made on the open descriptor and not on the path, so it describes the very file
    // that is read below, even if the path is replaced meanwhile.
    struct stat status {};
    if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::unexpected(file.name + " is no longer a file");
    // Refuses a large file before reading any of it; a file of exactly `limit` bytes passes.
    if (static_cast<std::size_t>(status.st_size) > limit)
        return std::unexpected(file.name + " is too large to hand to the page");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal has failed to deliver nothing but its turn, so it is
        // simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected("cannot read " + file.name + ": " + std::strerror(errno));
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Checked again while reading because the file may grow after fstat; what is held exceeds
        // the limit by at most one buffer.
        if (bytes.size() > limit) return std::unexpected(file.name + " is too large to hand to the page");
    }
    return bytes;
}

}  // namespace app
