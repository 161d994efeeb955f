// Shared by the download tests: a temporary home with a download directory, an evaluator that
// records the scripts and answers cookie requests from the test's main loop, the answers of page
// calls as they arrive there, and a local HTTP server.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/command.h"
#include "shell/tasks.h"
#include "test_support.h"

namespace download_test {

namespace fs = std::filesystem;

// HOME and XDG_CONFIG_HOME in a fresh temporary directory whose user-dirs.dirs names
// $HOME/Downloads; the environment is put back afterwards, also what a test changed through env().
class TempHome {
public:
    TempHome() {
        env_.set("HOME", root().string());
        env_.set("XDG_CONFIG_HOME", (root() / ".config").string());
        fs::create_directories(root() / ".config");
        fs::create_directories(downloads());
        test_support::write_file(root() / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    }
    const fs::path& root() const { return dir_.path(); }
    fs::path downloads() const { return root() / "Downloads"; }
    test_support::ScopedEnv& env() { return env_; }

private:
    test_support::TempDir dir_{"trellin-dl"};
    test_support::ScopedEnv env_;
};

// The three download notices in English, as the main window receives them.
inline const std::string start_toast = "nimb: nimbToast(\"Start downloading~\");";
inline const std::string success_toast = "nimb: nimbToast(\"Download successful, saved to download directory~\");";
inline const std::string failure_toast = "nimb: nimbToast(\"Download failed, please check your network connection~\");";
inline const std::string folder_missing_toast =
    "nimb: nimbToast(\"Download failed, the download folder does not exist~\");";
inline const std::string folder_not_writable_toast =
    "nimb: nimbToast(\"Download failed, the download folder is not writable~\");";
inline const std::string access_refused_toast = "nimb: nimbToast(\"Download failed, access was refused~\");";
inline const std::string name_refused_toast = "nimb: nimbToast(\"Download failed, the file name is not allowed~\");";

// Runs the default main context, as the application's main loop would, until `done` holds;
// false when it still does not after a minute, so that an answer that never comes fails the test
// instead of hanging it.
inline bool run_main_loop_until(const std::function<bool()>& done) {
    bool expired = false;
    const guint limit = g_timeout_add_seconds(
        60,
        [](gpointer expired) -> gboolean {
            *static_cast<bool*>(expired) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(limit);
    return !expired;
}

// Records each evaluated script with the label of its window, and each cookie request. A request
// is answered later, from the test's main loop, with no cookies; while requests are held, only
// when the test answers them.
class RecordingEvaluator : public shell::ScriptEvaluator {
public:
    using CookiesDone = std::function<void(std::vector<util::HttpCookie>)>;
    struct CookieRequest {
        std::string window_label;
        std::string url;
        bool on_test_thread;  // where the test runs its main loop
    };

    void evaluate_script(std::string_view window_label, std::string script) override {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::string(window_label) + ": " + script);
    }
    void read_cookies(std::string_view window_label, std::string url, CookiesDone done) override {
        std::lock_guard lock(mutex_);
        requests_.push_back({std::string(window_label), std::move(url), std::this_thread::get_id() == test_thread_});
        if (holding_) return held_.push_back(std::move(done));
        shell::post_to_main([done = std::move(done)] { done({}); });
    }
    // Recorded on the test's main loop, where the application's view would start the download.
    void download_in_view(std::string_view window_label, std::string url) override {
        shell::post_to_main([this, started = std::string(window_label) + ": " + url] {
            std::lock_guard lock(mutex_);
            view_downloads_.push_back(started);
        });
    }
    std::vector<std::string> scripts() const {
        std::lock_guard lock(mutex_);
        return scripts_;
    }
    // The downloads handed to a window's view, as "label: url".
    std::vector<std::string> view_downloads() const {
        std::lock_guard lock(mutex_);
        return view_downloads_;
    }
    std::vector<CookieRequest> cookie_requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    void hold_cookie_requests() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Hands `cookies` to every held request, here on the test's thread, and holds no more.
    void answer_held_cookie_requests(const std::vector<util::HttpCookie>& cookies) {
        std::vector<CookiesDone> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
            holding_ = false;
        }
        for (auto& done : held) done(cookies);
    }

private:
    const std::thread::id test_thread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::vector<std::string> scripts_;
    std::vector<std::string> view_downloads_;
    std::vector<CookieRequest> requests_;
    bool holding_ = false;
    std::vector<CookiesDone> held_;
};

// The answer to one page call, which reaches the test's main loop the way the page's answer
// reaches the application's main loop.
class PageAnswer {
public:
    shell::Reply reply() const {
        return shell::Reply([state = state_](shell::Reply::Outcome outcome) {
            state->settled = true;
            shell::post_to_main([state, outcome = std::move(outcome)] { state->outcome = outcome; });
        });
    }
    // Whether the reply has been settled yet, on whatever thread, even before the loop has run.
    bool settled() const { return state_->settled; }
    // Runs the main loop until the answer is there.
    shell::Reply::Outcome outcome() const {
        EXPECT_TRUE(run_main_loop_until([this] { return state_->outcome.has_value(); })) << "no answer came";
        return state_->outcome.value_or(std::unexpected("no answer came"));
    }

private:
    struct State {
        std::atomic<bool> settled = false;
        std::optional<shell::Reply::Outcome> outcome;  // on the main loop only
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A download test in a fresh temporary home, with LANG unset so that the notices are English,
// and the pages that record them.
class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override { home_.env().unset("LANG"); }

    TempHome home_;
    std::shared_ptr<RecordingEvaluator> pages_ = std::make_shared<RecordingEvaluator>();
};

// The python server of fetch_test_server.py, for the life of the object.
class LocalHttpServer {
public:
    LocalHttpServer() {
        const auto script = fs::path(__FILE__).parent_path() / "fetch_test_server.py";
        const std::string command = "/usr/bin/python3 -u '" + script.string() + "'";
        // popen's pipe is the server's stdin: closing it ends the server. Its port comes back
        // through a file, read once the server has written it.
        port_file_ = fs::temp_directory_path() / ("trellin-port-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        pipe_ = popen((command + " > '" + port_file_.string() + "'").c_str(), "w");
        for (int i = 0; i < 200 && port_.empty(); ++i) {
            std::string text = test_support::read_file(port_file_);
            if (!text.empty() && text.back() == '\n')
                port_ = text.substr(0, text.size() - 1);
            else
                usleep(25000);
        }
    }
    ~LocalHttpServer() {
        if (pipe_) pclose(pipe_);
        std::error_code ignored;
        fs::remove(port_file_, ignored);
    }
    bool running() const { return !port_.empty(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

private:
    FILE* pipe_ = nullptr;
    fs::path port_file_;
    std::string port_;
};

// The bytes that fetch_test_server.py sends for /bytes/N.
inline std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

}  // namespace download_test
