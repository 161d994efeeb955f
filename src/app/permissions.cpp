/*
 * Answers pages' permission requests from remembered decisions and puts the rest to the user. The
 * handler checks the frame's origin and the kind first, then the stored answers, then the
 * dismissed questions, and only then opens a prompt. PermissionStore reads its file once when
 * built and afterwards works from memory, writing the table out when an answer is remembered.
 * Decoding and counting damaged lines share one line walker, so both agree on what reads.
 */
#include "app/permissions.h"

#include <sstream>

#include "shell/window.h"
#include "util/admission.h"
#include "util/damaged_file.h"
#include "util/data_file.h"
#include "util/replace_file.h"
#include "util/warning.h"

namespace app {
namespace {

using shell::PermissionKind;

// Serves both directions, from kind to name and back. A name must hold no white space, since lines
// are split on it, and renaming one makes the lines already saved under it unreadable. A kind left
// out here is refused by the handler and never stored.
constexpr std::pair<PermissionKind, std::string_view> kNames[] = {
    {PermissionKind::Notifications, "notifications"},
    {PermissionKind::Geolocation, "geolocation"},
    {PermissionKind::Camera, "camera"},
    {PermissionKind::Microphone, "microphone"},
    {PermissionKind::CameraAndMicrophone, "camera+microphone"},
    {PermissionKind::ScreenSharing, "screen-sharing"},
    {PermissionKind::ClipboardRead, "clipboard-read"},
};

std::string_view wish(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Notifications:
            return "show notifications";
        case PermissionKind::Geolocation:
            return "know your location";
        case PermissionKind::Camera:
            return "use your camera";
        case PermissionKind::Microphone:
            return "use your microphone";
        case PermissionKind::CameraAndMicrophone:
            return "use your camera and microphone";
        case PermissionKind::ScreenSharing:
            return "share your screen";
        case PermissionKind::ClipboardRead:
            return "read your clipboard";
        // The handler turns this kind away before it builds a prompt, because kNames has no entry
        // for it.
        case PermissionKind::Other:
            break;
    }
    return "do something";
}

}  // namespace

std::optional<std::string_view> permission_kind_name(PermissionKind kind) {
    for (const auto& [known, name] : kNames)
        if (known == kind) return name;
    return std::nullopt;
}

std::optional<PermissionKind> permission_kind_from_name(std::string_view name) {
    for (const auto& [kind, known] : kNames)
        if (known == name) return kind;
    return std::nullopt;
}

// Passes false for the delegated flag, where the handler passes on what the request says.
bool may_ask_permission(std::string_view origin, std::string_view own_origin) {
    return util::permission_verdict(origin, own_origin, false) == util::PermissionVerdict::Ask;
}

// The title and question show the host, but the detail gives the whole origin, because the answer
// is stored under that.
shell::Prompt permission_prompt(std::string_view origin, PermissionKind kind) {
    const std::string site = util::uri_host(origin);
    return {.title = site,
            .question = site + " wants to " + std::string(wish(kind)),
            .detail = "The answer is remembered for " + std::string(origin) + ".",
            .yes_label = "_Allow",
            .no_label = "_Deny"};
}

namespace {

// Calls `read` with each line that reads and `unreadable` with each other line that is not blank.
void for_each_permission_line(std::string_view text, const auto& read, const auto& unreadable) {
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string origin, kind_name, answer, extra;
        if (!(words >> origin)) continue;  // a blank line
        // Needs exactly three words: a fourth makes the line unreadable, and so does a missing
        // one.
        const bool complete = (words >> kind_name >> answer) && !(words >> extra);
        const auto kind = permission_kind_from_name(kind_name);
        // The origin must come back from web_origin unchanged, because the table finds its keys by
        // exact text. Testing kind here is also what allows it to be dereferenced below.
        if (!complete || !kind || util::web_origin(origin) != origin || (answer != "allow" && answer != "deny")) {
            unreadable();
            continue;
        }
        read(origin, *kind, answer == "allow");
    }
}

}  // namespace

PermissionTable decode_permissions(std::string_view text) {
    PermissionTable table;
    for_each_permission_line(
        text,
        [&](const std::string& origin, PermissionKind kind, bool allowed) {
            // When two lines share an origin and kind, the later one wins; neither counts as
            // unreadable.
            table[{origin, kind}] = allowed;
        },
        [] {});
    return table;
}

std::size_t unreadable_permission_lines(std::string_view text) {
    std::size_t unreadable = 0;
    for_each_permission_line(
        text, [](const std::string&, PermissionKind, bool) {}, [&] { ++unreadable; });
    return unreadable;
}

std::string encode_permissions(const PermissionTable& table) {
    std::string text;
    for (const auto& [key, allowed] : table) {
        const auto name = permission_kind_name(key.second);
        if (!name) continue;
        text += key.first + " " + std::string(*name) + (allowed ? " allow\n" : " deny\n");
    }
    return text;
}

PermissionStore::PermissionStore(std::optional<std::filesystem::path> directory) : directory_(std::move(directory)) {
    // Without a directory both tables start empty and remember writes nothing.
    if (!directory_) return;
    const auto text = util::read_data_file(*directory_, permissions_file_name, util::kPermissionsFileKind);
    if (!text) return;
    table_ = decode_permissions(*text);
    // A file that reads in full is left untouched; only a damaged one is written again here.
    if (unreadable_permission_lines(*text) == 0) return;
    // The next answer would write the file without the damaged lines: the original is kept now.
    const auto path = *directory_ / permissions_file_name;
    // The table is filled before this, so the answers that read still apply when mending fails.
    auto kept = util::mend_file(path, encode_permissions(table_));
    if (!kept) {
        util::warn("the permissions file " + path.string() + " is damaged", "left as it is: " + kept.error());
        return;
    }
    util::warn("the permissions file " + path.string() + " was damaged",
               "kept its " + std::to_string(table_.size()) + " readable answers; the damaged original is kept as " +
                   kept->string());
}

// The empty result means that no answer is stored, which the caller must keep apart from a stored
// denial.
std::optional<bool> PermissionStore::decision(const std::string& origin, PermissionKind kind) const {
    auto found = table_.find({origin, kind});
    if (found == table_.end()) return std::nullopt;
    return found->second;
}

std::expected<void, std::string> PermissionStore::remember(const std::string& origin, PermissionKind kind,
                                                           bool allowed) {
    // A kind without a name is dropped and still reported as success, since no line could be
    // written for it.
    if (!permission_kind_name(kind)) return {};
    table_[{origin, kind}] = allowed;
    if (!directory_) return {};
    return util::replace_file(*directory_ / permissions_file_name, encode_permissions(table_));
}

// Kept in a set apart from table_, which is all that encode_permissions is given, so a dismissal
// cannot reach the file.
void PermissionStore::dismiss(const std::string& origin, PermissionKind kind) { dismissed_.emplace(origin, kind); }

bool PermissionStore::dismissed(const std::string& origin, PermissionKind kind) const {
    return dismissed_.contains({origin, kind});
}

// Each path through the handler gives one answer, either at once or when the prompt is settled.
shell::PermissionHandler make_permission_handler(std::shared_ptr<PermissionStore> store, std::string own_origin) {
    return [store, own_origin](shell::Window& window, const shell::PermissionRequest& request,
                               shell::PermissionAnswer answer) {
        // Comes before the store is consulted, so a refused frame gets false even where its origin
        // has a saved "allow".
        if (util::permission_verdict(request.origin, own_origin, request.delegated) ==
                util::PermissionVerdict::Refuse ||
            !permission_kind_name(request.kind))
            return answer(false);
        if (auto known = store->decision(request.origin, request.kind)) return answer(*known);
        if (store->dismissed(request.origin, request.kind)) return answer(false);
        // The user may answer after this call has returned, so the callback holds its own copy of
        // the request, a share of the store and the moved answer function.
        window.ask(permission_prompt(request.origin, request.kind),
                   [store, request, answer = std::move(answer)](shell::PromptAnswer given) {
                       if (given == shell::PromptAnswer::Dismissed) {
                           store->dismiss(request.origin, request.kind);
                           return answer(false);
                       }
                       // Whatever is neither Dismissed nor Yes counts as a denial, and it is
                       // remembered like one.
                       const bool allowed = given == shell::PromptAnswer::Yes;
                       // A failed save is only warned about; the page still gets the user's answer
                       // below.
                       if (auto saved = store->remember(request.origin, request.kind, allowed); !saved)
                           util::warn("remembering a permission", saved.error());
                       answer(allowed);
                   });
    };
}

}  // namespace app
