// The download notices in the user's language, and showing one as a toast in the main window.
#pragma once

#include <string>
#include <string_view>

#include "shell/command.h"

namespace util {

enum class DownloadMessageKind { Start, Success, Failure };

// Chinese when LANG starts with "zh", English otherwise; LANG is read afresh on every call.
std::string get_download_message(DownloadMessageKind kind);

// The page script that shows `text` through the toast script's nimbToast.
std::string toast_script(std::string_view text);

// Shows `text` in the main window "nimb" without waiting for the page.
void show_toast(shell::ScriptEvaluator& app, std::string_view text);

// get_download_message then show_toast, the pair every download step uses.
void show_download_toast(shell::ScriptEvaluator& app, DownloadMessageKind kind);

}  // namespace util
