// Message texts by LANG, and the toast script that carries them into the page.
#include "util/download_message.h"

#include <cstdlib>

#include "util/contract.h"
#include "util/utf8.h"

namespace util {
namespace {

struct MessageTexts {
    std::string_view english;
    std::string_view chinese;
};

MessageTexts texts_of(DownloadMessageKind kind) {
    switch (kind) {
        case DownloadMessageKind::Start:
            return {contract::kDownloadStarted, contract::kDownloadStartedZh};
        case DownloadMessageKind::Success:
            return {contract::kDownloadSucceeded, contract::kDownloadSucceededZh};
        case DownloadMessageKind::Failure:
            break;
    }
    return {contract::kDownloadFailed, contract::kDownloadFailedZh};
}

bool user_language_is_chinese() {
    const char* lang = std::getenv("LANG");
    if (!lang || !is_utf8(lang)) return false;
    return std::string_view(lang).starts_with("zh");
}

}  // namespace

std::string get_download_message(DownloadMessageKind kind) {
    const MessageTexts texts = texts_of(kind);
    return std::string(user_language_is_chinese() ? texts.chinese : texts.english);
}

std::string toast_script(std::string_view text) {
    // Inserted unescaped: the text is always one of the fixed messages above, none of which
    // holds a quote, a backslash or a line break.
    std::string script(contract::kToastFunction);
    script += "(\"";
    script += text;
    script += "\");";
    return script;
}

}  // namespace util
