// The download notices in the user's language, and the page script that shows one.
#pragma once

#include <string>
#include <string_view>

namespace util {

enum class DownloadMessageKind { Start, Success, Failure };

// Chinese when LANG starts with "zh", English otherwise; LANG is read afresh on every call.
std::string get_download_message(DownloadMessageKind kind);

// The page script that shows `text` through the toast script's nimbToast.
std::string toast_script(std::string_view text);

}  // namespace util
