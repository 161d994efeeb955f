// The download notices in the user's language, and the page script that shows one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace util {

// Failure is the network's; the other failures name what the user can put right.
// AccessRefused: the server wanted credentials that the download did not have, or not these.
enum class DownloadMessageKind {
    Start,
    Success,
    Failure,
    DiskFull,
    FolderNotWritable,
    FolderMissing,
    NameRefused,
    AccessRefused
};

// Chinese when LANG starts with "zh", English otherwise; LANG is read afresh on every call.
std::string get_download_message(DownloadMessageKind kind);

// The choice above, for the app's other fixed texts: whether LANG starts with "zh".
bool user_language_is_chinese();

// The failure notice for a download that failed in the folder `dir`, after the fact: the folder
// missing (or not a folder), not writable, or on a full disk, looked at while the download's
// own file still holds its space, or with less space free than `length` (the bytes the whole
// file takes, 0 when not known) for a writer that has removed its file already; else `why` (the
// failure's text) naming a full disk or a name too long; else the network's Failure.
DownloadMessageKind download_failure_kind(const std::filesystem::path& dir, std::string_view why,
                                          std::uint64_t length = 0);

// The page script that shows `text` through the toast script's nimbToast.
std::string toast_script(std::string_view text);

}  // namespace util
