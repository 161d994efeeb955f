// Free names in the download directory: the numbering scheme, and claiming a name atomically.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace util {

// The final path component of a name proposed by a page, so that a file always lands directly
// in the download directory, cut at a NUL; "download" when nothing usable is left (empty, "."
// or "..").
std::string usable_file_name(std::string_view proposed);

// The next name to try after `file_name` (one path component) is taken: "report.pdf" gives
// "report-1.pdf", "report-3.pdf" gives "report-4.pdf", "README" gives "README-1".
std::string next_candidate_name(std::string_view file_name);

// How many candidates a free-name search tries before it gives up: a directory full of one
// name's numbered variants, or a name the file system cannot hold, must not hold it for ever.
inline constexpr int kFreeNameAttempts = 10000;

// Refuses a name proposed by a page that could hide what it is or cut it short: one holding a
// control character (C0 including NUL, DEL, C1) or a bidirectional override, embedding or
// isolate (U+202A to U+202E, U+2066 to U+2069), which can make "exe.pdf" read as "pdf.exe".
// The error names the character and its position.
std::expected<void, std::string> check_proposed_name(std::string_view proposed);

// `path` when nothing exists there (following symbolic links), else the first numbered
// variant of it that is free at the time of asking; empty when none of the first
// kFreeNameAttempts candidates is free, or the path holds a NUL.
std::string check_file_or_append(std::string_view path);

// Gives a new file the first free name in the directory `dir_fd`, starting from `wanted`
// (one path component). `link_as` creates the entry exclusively and returns 0 or an errno
// value; EEXIST, a name taken meanwhile, moves on to the next candidate, so two writers never
// end up with one name. Returns the name given, or the error's text, also when none of the
// first kFreeNameAttempts candidates is free or `wanted` holds a NUL or "/".
std::expected<std::string, std::string> claim_free_name(
    int dir_fd, std::string wanted, const std::function<int(int dir_fd, const char* name)>& link_as);

// The text of an errno value.
std::string error_text(int error_number);

}  // namespace util
