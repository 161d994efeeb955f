// Message texts by LANG, and the toast script that carries them into the page.
#include "util/download_message.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "util/contract.h"
#include "util/free_name.h"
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
        case DownloadMessageKind::DiskFull:
            return {contract::kDownloadDiskFull, contract::kDownloadDiskFullZh};
        case DownloadMessageKind::FolderNotWritable:
            return {contract::kDownloadFolderNotWritable, contract::kDownloadFolderNotWritableZh};
        case DownloadMessageKind::FolderMissing:
            return {contract::kDownloadFolderMissing, contract::kDownloadFolderMissingZh};
        case DownloadMessageKind::NameRefused:
            return {contract::kDownloadNameRefused, contract::kDownloadNameRefusedZh};
        case DownloadMessageKind::AccessRefused:
            return {contract::kDownloadAccessRefused, contract::kDownloadAccessRefusedZh};
        case DownloadMessageKind::Failure:
            break;
    }
    return {contract::kDownloadFailed, contract::kDownloadFailedZh};
}

bool mentions_error(std::string_view why, int error_number) {
    return why.find(error_text(error_number)) != std::string_view::npos;
}

}  // namespace

bool user_language_is_chinese() {
    const char* lang = std::getenv("LANG");
    if (!lang || !is_utf8(lang)) return false;
    return std::string_view(lang).starts_with("zh");
}

std::string get_download_message(DownloadMessageKind kind) {
    const MessageTexts texts = texts_of(kind);
    return std::string(user_language_is_chinese() ? texts.chinese : texts.english);
}

DownloadMessageKind download_failure_kind(const std::filesystem::path& dir, std::string_view why,
                                          std::uint64_t length) {
    struct stat folder {};
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return DownloadMessageKind::FolderMissing;
    // access() answers for this user, with root's override and a read-only mount taken into account.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) return DownloadMessageKind::FolderNotWritable;
    struct statvfs space {};
    if (::statvfs(dir.c_str(), &space) == 0) {
        const std::uint64_t free_bytes = std::uint64_t(space.f_bavail) * space.f_frsize;
        if (space.f_bavail == 0 || free_bytes < length) return DownloadMessageKind::DiskFull;
    }
    if (mentions_error(why, ENOSPC) || mentions_error(why, EDQUOT)) return DownloadMessageKind::DiskFull;
    if (mentions_error(why, ENAMETOOLONG)) return DownloadMessageKind::NameRefused;
    return DownloadMessageKind::Failure;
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
