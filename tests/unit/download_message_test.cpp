// Download messages by LANG, and the toast script that carries them.
#include "util/download_message.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "app/downloads.h"
#include "download_test_support.h"
#include "util/free_name.h"

namespace {

using download_test::RecordingEvaluator;
using test_support::ScopedEnv;
using util::DownloadMessageKind;

// The loop changes LANG and asks again within one process, so a language remembered from the first
// call would fail at the fourth row, where Chinese turns to English. The rows fix the rule: a
// value beginning with lower-case "zh" gives Chinese, so "zh" alone is enough, while "ZH_CN" and
// "z" are not. "zh\xff" has the prefix but still gets English.
TEST(DownloadMessageTest, LanguageFollowsLangOnEveryCall) {
    struct Case {
        std::optional<std::string> lang;
        DownloadMessageKind kind;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"zh_CN.UTF-8", DownloadMessageKind::Start, "开始下载中~"},
        {"zh_TW.UTF-8", DownloadMessageKind::Success, "下载成功，已保存到下载目录~"},
        {"zh", DownloadMessageKind::Failure, "下载失败，请检查你的网络连接~"},
        {"en_US.UTF-8", DownloadMessageKind::Start, "Start downloading~"},
        {"ZH_CN", DownloadMessageKind::Start, "Start downloading~"},
        {"z", DownloadMessageKind::Start, "Start downloading~"},
        {"", DownloadMessageKind::Start, "Start downloading~"},
        {"POSIX", DownloadMessageKind::Success, "Download successful, saved to download directory~"},
        {std::nullopt, DownloadMessageKind::Failure, "Download failed, please check your network connection~"},
        {"zh\xff", DownloadMessageKind::Start, "Start downloading~"},  // not valid UTF-8
        {"zh_CN.UTF-8", DownloadMessageKind::AccessRefused, "下载失败，访问被拒绝~"},
        {"en_US.UTF-8", DownloadMessageKind::AccessRefused, "Download failed, access was refused~"},
    };
    ScopedEnv env;
    for (const auto& c : cases) {
        // The "(unset)" label keeps the nullopt row apart from the row with an empty LANG in a
        // failure report; both are expected to give English.
        SCOPED_TRACE(c.lang.value_or("(unset)"));
        c.lang ? env.set("LANG", *c.lang) : env.unset("LANG");
        EXPECT_EQ(util::get_download_message(c.kind), c.expected);
    }
}

// The evaluator stores "label: script", so the "nimb: " prefix checks the window and the rest
// checks the script text. Comparing the whole list also fixes the order and rules out a second
// script per call.
TEST(DownloadMessageTest, ShowDownloadToastEvaluatesNimbToastInTheMainWindow) {
    ScopedEnv env;
    env.set("LANG", "zh_CN.UTF-8");
    RecordingEvaluator app;
    app::show_download_toast(app, DownloadMessageKind::Start);
    app::show_download_toast(app, DownloadMessageKind::Success);
    EXPECT_EQ(app.scripts(), (std::vector<std::string>{
                                 "nimb: nimbToast(\"开始下载中~\");",
                                 "nimb: nimbToast(\"下载成功，已保存到下载目录~\");",
                             }));
}

// The folder outranks the reason: the last row's text says the disk is full, yet the kind is
// FolderMissing because "a-file" is no directory.
TEST(DownloadMessageTest, AFailureSaysWhatIsWrongWithTheFolderOrElseBlamesTheNetwork) {
    test_support::TempDir temp("download-failure");
    const auto folder = temp.path() / "Downloads";
    std::filesystem::create_directory(folder);
    test_support::write_file(temp.path() / "a-file", "");
    // Taken from errno values at run time, so the rows follow whatever wording error_text gives.
    const std::string full = util::error_text(ENOSPC), long_name = util::error_text(ENAMETOOLONG);
    const struct {
        std::filesystem::path dir;
        std::string why;
        DownloadMessageKind kind;
        // Rows without a length are decided by the folder and the text. 1 << 62 is about 4.6e18
        // bytes, more than a disk has free, while 400,000 should fit.
        std::uint64_t length = 0;
    } cases[] = {
        {folder, "HTTP status 404 Not Found", DownloadMessageKind::Failure},
        // A writer that has removed its file and says only that the load stopped: the length
        // that does not fit in the free space is what tells.
        {folder, "Load request cancelled", DownloadMessageKind::DiskFull, std::uint64_t(1) << 62},
        {folder, "Load request cancelled", DownloadMessageKind::Failure, 400'000},
        {folder, "cannot write the file: " + full, DownloadMessageKind::DiskFull},
        {folder, "cannot save big.bin: " + long_name, DownloadMessageKind::NameRefused},
        {temp.path() / "unplugged", "cannot create a file in it", DownloadMessageKind::FolderMissing},
        {temp.path() / "a-file", "cannot create a file in it: " + full, DownloadMessageKind::FolderMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir.string() + ": " + c.why);
        EXPECT_EQ(util::download_failure_kind(c.dir, c.why, c.length), c.kind);
    }
    // A 0555 folder, for a user without root's override.
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    // The child may run as another user, who must be able to pass through this directory to reach
    // the folder.
    std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
    const std::string kind = test_support::run_in_child([&] {
        // Root may write to a 0555 folder, so the check needs an ordinary user. Changing all three
        // ids cannot be undone, hence the child process. A failed change returns its own text,
        // which then shows up in the comparison below.
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) return std::string("setresuid failed");
        return std::string(util::download_failure_kind(folder, "Permission denied") ==
                                   DownloadMessageKind::FolderNotWritable
                               ? "not writable"
                               : "other");
    });
    EXPECT_EQ(kind, "not writable");
}

}  // namespace
