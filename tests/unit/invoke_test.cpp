// The command table and the two download commands, with a recording evaluator for the window.
#include "app/invoke.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <memory>

#include "app/downloads.h"
#include "download_test_support.h"

namespace {

using namespace download_test;
using namespace test_support;

class InvokeTest : public DownloadFixture {
protected:
    app::BinaryDownloadParams bytes_named(std::string filename, std::size_t size) {
        const std::string content = pattern(size);
        return {std::move(filename), std::vector<std::uint8_t>(content.begin(), content.end())};
    }

    // Dispatches like the bridge's "invoke" does, on the test's main loop; the answer arrives there.
    PageAnswer start(std::string name, std::string args_json) {
        PageAnswer answer;
        app::dispatch_command(
            {.command = std::move(name), .payload = std::move(args_json), .pages = pages_, .reply = answer.reply()});
        return answer;
    }
    shell::Reply::Outcome dispatch(std::string name, std::string args_json, bool* answered_at_once = nullptr) {
        const PageAnswer answer = start(std::move(name), std::move(args_json));
        if (answered_at_once) *answered_at_once = answer.settled();
        return answer.outcome();
    }
    using Reply = shell::Reply;
};

TEST_F(InvokeTest, ByteDownloadWritesUnderAFreeNameWithToasts) {
    write_file(home_.downloads() / "data.bin", "taken");
    const auto params = bytes_named("../../data.bin", 3 * 1024 * 1024);
    auto result = app::download_file_by_binary(*pages_, params);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(home_.downloads() / "data.bin"), "taken");
    EXPECT_EQ(read_file(home_.downloads() / "data-1.bin"), pattern(3 * 1024 * 1024));
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));
}

TEST_F(InvokeTest, EmptyByteDownloadWritesAnEmptyFile) {
    ASSERT_TRUE(app::download_file_by_binary(*pages_, {"empty.txt", {}}));
    EXPECT_TRUE(fs::exists(home_.downloads() / "empty.txt"));
    EXPECT_EQ(fs::file_size(home_.downloads() / "empty.txt"), 0u);
}

TEST_F(InvokeTest, FailedWriteLeavesNoPartialFile) {
    // A file-size limit makes the write fail part way through, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = app::download_file_by_binary(*pages_, bytes_named("big.bin", 100000));
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("File too large"), std::string::npos) << result.error();
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, failure_toast}));
}

TEST_F(InvokeTest, UnusableDownloadDirectoryFailsWithToastAndSaysWhy) {
    // No folder named, and the fallback in the home cannot be made.
    fs::remove(home_.root() / ".config" / "user-dirs.dirs");
    home_.env().set("HOME", (home_.root() / "no-such-home").string());
    auto result = app::download_file_by_binary(*pages_, bytes_named("a.txt", 3));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("cannot create the download directory"), std::string::npos) << result.error();
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, folder_missing_toast}));
}

// Runs `work` in a child process whose view of `dir` is a read-only mount, so that even root
// cannot write there; returns the child's report.
std::string in_read_only_mount(const fs::path& dir, const std::function<std::string()>& work) {
    return run_in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no mount namespace");
        return work();
    });
}

TEST_F(InvokeTest, ReadOnlyDownloadDirectoryFailsWithTheSystemError) {
    auto attempt = [this] {
        auto result = app::download_file_by_binary(*pages_, bytes_named("a.txt", 3));
        std::string scripts;
        for (const auto& script : pages_->scripts()) scripts += script + "\n";
        return (result ? std::string("succeeded") : result.error()) + "\n" + scripts;
    };
    std::string report;
    if (geteuid() != 0) {
        fs::permissions(home_.downloads(), fs::perms::owner_read | fs::perms::owner_exec);
        report = attempt();
    } else {
        report = in_read_only_mount(home_.downloads(), attempt);
        if (report.starts_with("skip")) GTEST_SKIP() << report;
    }
    EXPECT_TRUE(report.find("Read-only file system") != std::string::npos ||
                report.find("Permission denied") != std::string::npos)
        << report;
    EXPECT_NE(report.find(start_toast + "\n" + folder_not_writable_toast + "\n"), std::string::npos) << report;
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
}

TEST_F(InvokeTest, NamesWithControlCharactersAreRefusedBeforeAnythingStarts) {
    // Through the decoder, as a page sends them: JSON escapes for NUL, a line break, U+202E.
    const std::vector<std::string> names = {R"(a\u0000.txt)", R"(.\u0000)", R"(two\nlines.txt)",
                                            R"(report\u202efdp.exe)"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto bytes = dispatch("download_file_by_binary", R"({"params":{"filename":")" + name + R"(","binary":[1]}})");
        ASSERT_FALSE(bytes);
        EXPECT_TRUE(bytes.error().starts_with("the file name holds ")) << bytes.error();
        // Refused before the request: the URL is never fetched.
        auto url =
            dispatch("download_file", R"({"params":{"url":"http://127.0.0.1:1/x","filename":")" + name + R"("}})");
        EXPECT_EQ(url, bytes);
    }
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
    EXPECT_EQ(pages_->scripts(), std::vector<std::string>(2 * names.size(), name_refused_toast));
}

TEST_F(InvokeTest, UnknownCommandsAreRejectedAtOnce) {
    for (const std::string name : {"Download_file", "download_file ", "download", ""}) {
        SCOPED_TRACE(name);
        bool at_once = false;
        auto outcome = dispatch(name, R"({"params":{"url":"http://127.0.0.1:1/","filename":"x"}})", &at_once);
        EXPECT_TRUE(at_once);
        EXPECT_EQ(outcome, std::unexpected("command " + name + " not found"));
    }
    EXPECT_EQ(pages_->scripts(), std::vector<std::string>{});
}

TEST_F(InvokeTest, DispatchedCommandsAnswerFromTheWorker) {
    EXPECT_EQ(
        dispatch("download_file_by_binary", R"({"other":1,"params":{"filename":"d.txt","binary":[104,105],"x":0}})"),
        Reply::Outcome("null"));
    EXPECT_EQ(read_file(home_.downloads() / "d.txt"), "hi");

    // A decoding failure answers with the decoder's text and shows nothing.
    auto bad = dispatch("download_file_by_binary", R"({"params":{"filename":"e.txt","binary":[256]}})");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("invalid value: integer `256`, expected u8"), std::string::npos) << bad.error();
    EXPECT_FALSE(fs::exists(home_.downloads() / "e.txt"));
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));
}

class InvokeUrlTest : public InvokeTest {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<LocalHttpServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<LocalHttpServer> server_;
};
std::unique_ptr<LocalHttpServer> InvokeUrlTest::server_;

TEST_F(InvokeUrlTest, UrlDownloadKeepsThePagesNameAcrossRedirects) {
    ASSERT_TRUE(server_->running());
    PageAnswer answer;
    app::start_download_file(pages_, {server_->url("/redirect/3/4096"), "report.pdf"}, answer.reply());
    auto result = answer.outcome();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "null");
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(read_file(home_.downloads() / "report.pdf"), pattern(4096));
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));
}

TEST_F(InvokeUrlTest, FailedUrlDownloadsLeaveNothing) {
    ASSERT_TRUE(server_->running());
    for (const std::string path : {"/status/404", "/drop"}) {
        SCOPED_TRACE(path);
        auto outcome =
            dispatch("download_file", R"({"params":{"url":")" + server_->url(path) + R"(","filename":"f.bin"}})");
        EXPECT_FALSE(outcome);
    }
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, failure_toast, start_toast, failure_toast}));
}

// The session's HTTP authentication is the view's: a server or proxy that asks for it gets the
// main view's own download, whose engine download runs the flow under the page's name and
// answers the call, with one Start and its end.
TEST_F(InvokeUrlTest, AnAnswerAskingForCredentialsIsDownloadedByTheMainView) {
    ASSERT_TRUE(server_->running());
    struct Case {
        std::string path;
        bool engine_succeeds;
    };
    for (const auto& c :
         std::vector<Case>{{"/status/401", true}, {"/status/407", true}, {"/status/401/again", false}}) {
        SCOPED_TRACE(c.path);
        pages_ = std::make_shared<RecordingEvaluator>();
        const std::string url = server_->url(c.path);
        const PageAnswer answer = start("download_file", R"({"params":{"url":")" + url + R"(","filename":"r.pdf"}})");
        ASSERT_TRUE(run_main_loop_until([&] { return !pages_->view_downloads().empty(); }));
        EXPECT_EQ(pages_->view_downloads(), std::vector<std::string>{"nimb: " + url});
        EXPECT_EQ(pages_->scripts(), std::vector<std::string>{}) << "the view's download speaks for itself";
        EXPECT_FALSE(answer.settled());

        // What the application's handler does with the view's download when it starts.
        auto engine = app::handle_engine_download(pages_, url);
        const auto destination = engine->destination("status");
        ASSERT_TRUE(destination);
        write_file(*destination, "in the session");
        if (c.engine_succeeds) {
            engine->finished();
            EXPECT_EQ(answer.outcome(), Reply::Outcome("null"));
            EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{"r.pdf"});
            EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));
            fs::remove(home_.downloads() / "r.pdf");
        } else {
            engine->refused(401, "Unauthorized");
            EXPECT_EQ(answer.outcome(), Reply::Outcome(std::unexpected("Unauthorized")));
            EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{});
            EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, access_refused_toast}));
        }
    }
    // Another engine download of the same address is the engine's own, under its own name.
    auto later = app::handle_engine_download(pages_, server_->url("/status/401"));
    const auto destination = later->destination("status.bin");
    ASSERT_TRUE(destination);
    write_file(*destination, "x");
    later->finished();
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{"status.bin"});
}

TEST_F(InvokeUrlTest, TheMainWindowsCookiesReachTheFetchWithNoThreadWaitingForThem) {
    ASSERT_TRUE(server_->running());
    pages_->hold_cookie_requests();
    // More URL downloads than there are workers, each asking for its cookies.
    const std::string url = server_->url("/cookies");
    std::vector<PageAnswer> downloads;
    for (int i = 0; i <= shell::kWorkerThreads; ++i)
        downloads.push_back(start("download_file", R"({"params":{"url":")" + url + R"(","filename":"session.txt"}})"));
    const auto requests = pages_->cookie_requests();
    ASSERT_EQ(requests.size(), downloads.size());
    for (const auto& request : requests) {
        EXPECT_EQ(request.window_label, "nimb");
        EXPECT_EQ(request.url, url);
        EXPECT_TRUE(request.on_test_thread) << "asked for on the main loop, where the call arrives";
    }

    // While the cookies are on their way no worker is taken: a byte download runs through, and
    // nothing of the URL downloads has begun.
    EXPECT_EQ(dispatch("download_file_by_binary", R"({"params":{"filename":"bytes.bin","binary":[1]}})"),
              Reply::Outcome("null"));
    for (const auto& download : downloads) EXPECT_FALSE(download.settled());
    EXPECT_EQ(entries(home_.downloads()), std::vector<std::string>{"bytes.bin"});
    EXPECT_EQ(pages_->scripts(), (std::vector<std::string>{start_toast, success_toast}));

    // Answered later, from the main loop: each fetch sends the session, and saves the Cookie
    // header that the server got.
    pages_->answer_held_cookie_requests({{.name = "session", .value = "s3cret", .domain = "127.0.0.1"}});
    for (const auto& download : downloads) EXPECT_EQ(download.outcome(), Reply::Outcome("null"));
    auto saved = entries(home_.downloads());
    std::erase(saved, "bytes.bin");
    EXPECT_EQ(saved.size(), downloads.size());
    for (const auto& name : saved) EXPECT_EQ(read_file(home_.downloads() / name), "session=s3cret") << name;
}

}  // namespace
