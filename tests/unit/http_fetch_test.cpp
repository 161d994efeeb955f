// Fetching against a real HTTP server on 127.0.0.1.
#include "util/http_fetch.h"

#include <fcntl.h>

#include <algorithm>
#include <future>
#include <memory>

#include "download_test_support.h"
#include "util/unique_fd.h"

namespace {

using namespace download_test;
using namespace test_support;

// One server process is shared by the tests of this suite, while each test gets its own temporary
// home and body file.
class HttpFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<LocalHttpServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    // The port stays empty when the server has not written it after 200 tries of 25 ms, about 5
    // seconds. A fatal failure here keeps the test body from running against a server that is not
    // there.
    void SetUp() override { ASSERT_TRUE(server_->running()) << "the local test server did not start"; }

    // Fetches into a fresh file and returns the outcome and what the file holds.
    std::pair<std::expected<void, std::string>, std::string> fetch(const std::string& url,
                                                                   util::FetchOptions options = {}) {
        const fs::path file = home_.root() / "body";
        // Several tests fetch more than once into this same path; O_TRUNC keeps the bytes of an
        // earlier, longer body from showing up in a later result.
        util::UniqueFd fd(::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644));
        // Returns when the transfer has ended, so the file can be read straight afterwards.
        auto result = util::fetch_to_fd(url, fd.get(), options);
        return {result, read_file(file)};
    }

    static std::unique_ptr<LocalHttpServer> server_;
    TempHome home_;
};

std::unique_ptr<LocalHttpServer> HttpFetchTest::server_;

// The last number of each path is the body size, after redirects too: "/redirect/5/70000" must
// yield 70,000 bytes. Size 0 covers an empty body that still succeeds.
TEST_F(HttpFetchTest, StreamsTheBodyFollowingRedirects) {
    for (const std::string path : {"/bytes/0", "/bytes/5", "/bytes/3000000", "/redirect/1/2000", "/redirect/5/70000"}) {
        SCOPED_TRACE(path);
        auto [result, body] = fetch(server_->url(path));
        ASSERT_TRUE(result) << result.error();
        // The pattern repeats after 251 bytes, so a lost or doubled block shows: 4096 missing
        // bytes would shift what follows by 80.
        EXPECT_EQ(body, pattern(std::stoul(path.substr(path.rfind('/') + 1))));
    }
}

TEST_F(HttpFetchTest, FailuresCarryTheirReason) {
    struct Case {
        std::string url;
        std::string error_part;
    };
    // Parts of the messages are compared, not whole texts. "onnect" leaves out the first letter so
    // that either case matches. Forty redirects are too many, while the five in the test above are
    // followed.
    const std::vector<Case> cases = {
        {server_->url("/status/404"), "HTTP status 404 Not Found"},
        {server_->url("/status/500"), "HTTP status 500 Internal Server Error"},
        {server_->url("/redirect/40/10"), "redirect"},
        {server_->url("/drop"), "transfer closed"},
        {"http://127.0.0.1:1/file", "onnect"},
        {"not a url", "invalid URL"},
        {"/relative/path", "invalid URL"},
        {"file:///etc/passwd", "unsupported URL scheme \"file\""},
        {"ftp://127.0.0.1/x", "unsupported URL scheme \"ftp\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto [result, body] = fetch(c.url);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    }
}

// A status of 0 means the callback stays silent: redirect answers on the way to a good one are not
// errors, and a dropped connection brings no status at all.
TEST_F(HttpFetchTest, AnErrorStatusIsReportedBeforeTheEnd) {
    struct Case {
        std::string path;
        long status;  // 0: none reported
    };
    for (const auto& c : std::vector<Case>{
             {"/status/401", 401}, {"/status/407", 407}, {"/status/404", 404}, {"/redirect/2/10", 0}, {"/drop", 0}}) {
        SCOPED_TRACE(c.path);
        long seen = 0;
        bool before_the_end = false;
        const auto url = server_->url(c.path);
        const fs::path file = home_.root() / "body";
        util::UniqueFd fd(::open(file.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644));
        // Shared with the completion callback, because wait() can return while set_value() is
        // still running there; the callback's own copy keeps the promise alive until it is done.
        auto done = std::make_shared<std::promise<void>>();
        util::start_fetch(url, fd.get(),
                          {.stall_limit = std::chrono::seconds(60),
                           .cookies = {},
                           .accept_answer = {},
                           .error_status = [&seen](long status) { seen = status; }},
                          [&, done](util::FetchResult) {
                              // The comparison is made inside the completion callback, which
                              // proves that the status came first. Checking after the wait alone
                              // could not tell the order.
                              before_the_end = seen == c.status;
                              done->set_value();
                          });
        // The callbacks hold references to this round's locals, and the transfer writes to fd, so
        // the round must not end before completion. The wait also makes the values they wrote
        // visible here.
        done->get_future().wait();
        EXPECT_EQ(seen, c.status);
        EXPECT_TRUE(before_the_end);
    }
}

// 403 refuses too, but does not ask for a login, so it counts with the other failures.
TEST_F(HttpFetchTest, OnlyAuthenticationStatusesAskForCredentials) {
    for (const auto& [status, asks] : std::vector<std::pair<long, bool>>{
             {401, true}, {407, true}, {400, false}, {403, false}, {404, false}, {500, false}, {200, false}}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(util::asks_for_credentials(status), asks);
    }
}

// The limit counts time without data, and the message repeats the number from stall_limit.
TEST_F(HttpFetchTest, StalledTransferEndsAtTheBound) {
    auto [result, body] =
        fetch(server_->url("/stall"),
              {.stall_limit = std::chrono::seconds(1), .cookies = {}, .accept_answer = {}, .error_status = {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the transfer stalled: no data for 1 s");
}

TEST_F(HttpFetchTest, CookiesGoOnlyWhereTheyBelong) {
    const auto cookie = [](std::string name, std::string domain, std::string path = "/") {
        return util::HttpCookie{
            .name = std::move(name), .value = "v", .domain = std::move(domain), .path = std::move(path)};
    };
    util::FetchOptions options;
    options.cookies = {
        cookie("host_only", "127.0.0.1"),
        cookie("http_only", "127.0.0.1"),
        cookie("other_path", "127.0.0.1", "/elsewhere"),
        cookie("other_host", "example.org"),
        cookie("localhost", "localhost"),
        cookie("bad\tname", "127.0.0.1"),  // cannot be handed over; left out
    };
    // Element 1 is "http_only". The flag hides a cookie from scripts, not from requests, so it
    // must still be sent.
    options.cookies[1].http_only = true;
    struct Case {
        std::string path;
        std::string cookies_sent;
    };
    const std::vector<Case> cases = {
        {"/cookies", "host_only=v; http_only=v"},
        // Across a redirect to another host name, only that host's cookie goes.
        {"/to-host/localhost/cookies", "localhost=v"},
        {"/to-host/127.0.0.1/cookies", "host_only=v; http_only=v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto [result, body] = fetch(server_->url(c.path), options);
        ASSERT_TRUE(result) << result.error();
        // The order of cookies on the wire is curl's; compare them sorted.
        std::vector<std::string> sent;
        // Splits at "; ". For "host_only=v; http_only=v" the first piece ends at 11 and the next
        // starts at 13; no separator follows, so min() ends it at 24, and start becomes 26, past
        // the end. An empty body gives one empty piece.
        for (std::size_t start = 0; start <= body.size();) {
            const auto end = std::min(body.find("; ", start), body.size());
            sent.push_back(body.substr(start, end - start));
            start = end + 2;
        }
        std::sort(sent.begin(), sent.end());
        std::string joined;
        for (const auto& one : sent) joined += (joined.empty() ? "" : "; ") + one;
        EXPECT_EQ(joined, c.cookies_sent);
    }
    // Options without cookies send none, so nothing from the fetches above is carried over.
    auto [result, body] = fetch(server_->url("/cookies"));
    EXPECT_EQ(body, "none");
}

// The media type is compared whole, without its parameters, outer spaces or case:
// "TEXT/HTML;charset=UTF-8" is a page, "text/htmlx" is not. An attachment disposition overrules an
// HTML type.
TEST(AnswerIsPageTest, OnlyDocumentsThatAreNoAttachmentArePages) {
    struct Case {
        const char* content_type;
        const char* content_disposition;
        bool page;
    };
    const Case cases[] = {
        {"text/html", "", true},
        {"text/html; charset=utf-8", "", true},
        {"TEXT/HTML;charset=UTF-8", "", true},
        {"application/xhtml+xml", "", true},
        {" text/html ", "inline", true},
        {"text/html", "attachment; filename=\"report.html\"", false},
        {"text/html", "Attachment", false},
        {"text/csv", "", false},
        {"application/pdf", "", false},
        {"text/htmlx", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.content_type) + " | " + c.content_disposition);
        EXPECT_EQ(util::answer_is_page(
                      {.status = 200, .content_type = c.content_type, .content_disposition = c.content_disposition}),
                  c.page);
    }
}

TEST_F(HttpFetchTest, TheFinalAnswerIsOfferedBeforeItsBodyIsWritten) {
    struct Case {
        std::string path;
        std::string content_disposition;  // of the answer offered
        bool saved;
    };
    const std::vector<Case> cases = {
        {"/html", "", false},
        {"/to-host/localhost/html", "", false},  // the answer after the redirects, once
        {"/html-attachment", "attachment; filename=\"page.html\"", true},
        {"/bytes/10", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<util::AnswerHead> offered;
        util::FetchOptions options;
        // Returning false refuses the answer, so the fetch fails and the file stays empty;
        // returning true lets the body through.
        options.accept_answer = [&](const util::AnswerHead& head) {
            offered.push_back(head);
            return !util::answer_is_page(head);
        };
        auto [result, body] = fetch(server_->url(c.path), options);
        // Exactly one offer per fetch, so the redirect answer that leads to localhost is not
        // offered.
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0].status, 200);
        EXPECT_EQ(offered[0].content_disposition, c.content_disposition);
        EXPECT_EQ(bool(result), c.saved);
        if (!c.saved) {
            EXPECT_EQ(body, "");
        }
    }
    // An error status is no answer to take: it fails as before, without being offered.
    bool asked = false;
    util::FetchOptions options;
    // The assignment sets the flag and also returns true, so a call would be noticed and would
    // accept the answer.
    options.accept_answer = [&](const util::AnswerHead&) { return asked = true; };
    auto [result, body] = fetch(server_->url("/status/404"), options);
    EXPECT_FALSE(result);
    EXPECT_FALSE(asked);
}

// Writing to /dev/full fails with ENOSPC, which gives a full disk without filling one. The body
// must not be empty, or no write would be tried.
TEST_F(HttpFetchTest, FullDiskIsAWriteFailure) {
    util::UniqueFd full(::open("/dev/full", O_WRONLY));
    // Stops here if the device cannot be opened, since a bad descriptor would fail for another
    // reason.
    ASSERT_TRUE(full);
    auto result = util::fetch_to_fd(server_->url("/bytes/100000"), full.get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot write the download: No space left on device");
}

}  // namespace
