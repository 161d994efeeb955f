// What a start of the app asks for: its command line read, each argument matched to the
// document's protocol or file handlers, and the files handed to the page kept until it reads them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_document.h"

namespace app {

// The command line as a desktop, an autostart entry or a user gives it (without the program
// name): --hidden, --open-page URL, then links and files (%U).
struct CommandLine {
    bool hidden = false;
    std::optional<std::string> open_page;
    std::vector<std::string> arguments;
    std::vector<std::string> refused;  // what could not be read, each with why
};

CommandLine parse_command_line(std::span<const std::string> arguments);

// A file that a start of the app hands to the page.
struct LaunchFile {
    std::string path;  // absolute
    std::string name;  // the last component, as the page sees it
    std::string type;  // MIME type; empty when neither the system nor the handler knows it
    bool operator==(const LaunchFile&) const = default;
};

// An address for the app to show, with the files that its page gets through window.launchQueue.
struct Launch {
    std::string url;
    std::vector<LaunchFile> files;
    bool operator==(const Launch&) const = default;
};

struct LaunchPlan {
    std::vector<Launch> launches;  // in the order the command line gave them
    std::vector<std::string> refused;
};

// The MIME type that the system gives the file's content and name; empty when it knows none.
using ContentTypeOf = std::function<std::string(const std::string& path)>;

// What each part of the command line opens: --open-page's address when it is the app's own, a
// link whose scheme has a protocol handler, a file (a path, relative to `directory`, or a file://
// URI) that a file handler accepts by its type or its extension. Files for one handler go to it
// in one launch. Anything else is refused with why.
LaunchPlan plan_launches(const AppDocument& document, const CommandLine& command_line, const std::string& directory,
                         const ContentTypeOf& content_type_of);

// The handler's address for a link: its "%s" replaced by the link with every character but
// letters, digits and -_.!~*'() percent-encoded, as browsers fill it in.
std::string handler_address(std::string_view url_template, std::string_view link);

// The files that launches handed to the page, by the number the page asks for them with. Only
// these can be read through the bridge, and only read; they stay readable while the app runs,
// so a handle reads the file as it is when the page reads it. Thread-safe.
class LaunchFiles {
public:
    struct Entry {
        std::uint64_t id;
        LaunchFile file;
    };
    struct PendingLaunch {
        std::string url;
        std::vector<Entry> files;
    };

    // Files given to a launch that no page has taken yet; the files get their numbers.
    void add(const Launch& launch);
    // The launches not yet taken, oldest first; each is taken once.
    std::vector<PendingLaunch> take();
    // The file with that number, when a launch handed it out.
    std::optional<LaunchFile> find(std::uint64_t id) const;
    // The pending launches as the page's launchQueue takes them, a JSON array.
    static std::string to_json(const std::vector<PendingLaunch>& launches);

private:
    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<PendingLaunch> pending_;
    std::vector<Entry> handed_out_;
};

// The one table of the process, which the bridge's commands read.
LaunchFiles& launch_files();

// The file's bytes, read for the page; refused above `limit` bytes.
std::expected<std::string, std::string> read_launch_file(const LaunchFile& file, std::size_t limit);

}  // namespace app
