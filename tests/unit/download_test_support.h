// Shared by the download tests: a temporary home with a download directory, an evaluator that
// records the scripts, and a local HTTP server.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/command.h"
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
inline const std::string name_refused_toast = "nimb: nimbToast(\"Download failed, the file name is not allowed~\");";

// Records each evaluated script with the label of its window.
class RecordingEvaluator : public shell::ScriptEvaluator {
public:
    void evaluate_script(std::string_view window_label, std::string script) override {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::string(window_label) + ": " + script);
    }
    std::vector<std::string> scripts() const {
        std::lock_guard lock(mutex_);
        return scripts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> scripts_;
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
