// Who may ask for what, and the answers remembered across restarts: one line per origin and
// kind in the data directory's "permissions" file, replaced whole on every change.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "shell/page_requests.h"
#include "shell/prompt.h"
#include "util/contract.h"

namespace app {

inline constexpr std::string_view permissions_file_name = contract::kPermissionsFile;

// The name a kind has in the file; nullopt for kinds that are never remembered.
std::optional<std::string_view> permission_kind_name(shell::PermissionKind kind);
std::optional<shell::PermissionKind> permission_kind_from_name(std::string_view name);

// Whether a frame of `origin` is asked in the app's own name (`own_origin` as the bridge rule
// writes it): only one of the app's own origin.
bool may_ask_permission(std::string_view origin, std::string_view own_origin);

// The question for the user, naming the site and what it wants.
shell::Prompt permission_prompt(std::string_view origin, shell::PermissionKind kind);

using PermissionTable = std::map<std::pair<std::string, shell::PermissionKind>, bool>;

// "<origin> <kind> allow|deny" lines; lines that do not read are skipped.
PermissionTable decode_permissions(std::string_view text);
// The number of lines that hold something but do not read: a damaged file has some.
std::size_t unreadable_permission_lines(std::string_view text);
std::string encode_permissions(const PermissionTable& table);

class PermissionStore {
public:
    // Reads the file now; a store without a directory remembers for this run only. A damaged
    // file is written again with the answers that read, its original kept beside it.
    explicit PermissionStore(std::optional<std::filesystem::path> directory);

    std::optional<bool> decision(const std::string& origin, shell::PermissionKind kind) const;
    // Records the answer, then writes the file; the answer holds for this run even when the
    // write fails, and the error says why.
    std::expected<void, std::string> remember(const std::string& origin, shell::PermissionKind kind, bool allowed);
    const PermissionTable& table() const { return table_; }

    // A question closed without an answer: the origin is refused that kind without a question
    // until the app starts again, so that a page cannot ask for ever. Never written down.
    void dismiss(const std::string& origin, shell::PermissionKind kind);
    bool dismissed(const std::string& origin, shell::PermissionKind kind) const;

private:
    std::optional<std::filesystem::path> directory_;
    PermissionTable table_;
    std::set<std::pair<std::string, shell::PermissionKind>> dismissed_;
};

// Decides by the origin of the frame that asks: a frame of another origin is refused without a
// question unless the engine says it was granted the permission (then it is asked in its own
// name). Answers from the store, asks the user once for what it does not hold, and refuses what a
// dismissed question left open for the rest of the run.
shell::PermissionHandler make_permission_handler(std::shared_ptr<PermissionStore> store, std::string own_origin);

}  // namespace app
