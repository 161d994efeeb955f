// Shared by the download tests: a temporary home with a download directory, an evaluator that
// records the scripts, and a local HTTP server.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command.h"

namespace download_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Every entry name in `dir`, sorted.
inline std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// HOME and XDG_CONFIG_HOME in a fresh temporary directory whose user-dirs.dirs names
// $HOME/Downloads; restores the environment afterwards.
class TempHome {
public:
    TempHome() {
        char pattern[] = "/tmp/trellin-dl-XXXXXX";
        root_ = mkdtemp(pattern);
        save("HOME");
        save("XDG_CONFIG_HOME");
        setenv("HOME", root_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
        fs::create_directories(root_ / ".config");
        fs::create_directories(downloads());
        write_file(root_ / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    }
    ~TempHome() {
        std::error_code ignored;
        fs::permissions(downloads(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
        for (auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    const fs::path& root() const { return root_; }
    fs::path downloads() const { return root_ / "Downloads"; }

private:
    void save(const char* name) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Everything a forked child writes to `fd` until it closes it; then waits for the child.
inline std::string read_child_report(int fd, pid_t child) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    waitpid(child, nullptr, 0);
    return text;
}

// The three download notices in English, as the main window receives them.
inline const std::string start_toast = "nimb: nimbToast(\"Start downloading~\");";
inline const std::string success_toast = "nimb: nimbToast(\"Download successful, saved to download directory~\");";
inline const std::string failure_toast = "nimb: nimbToast(\"Download failed, please check your network connection~\");";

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
    void SetUp() override {
        const char* lang = std::getenv("LANG");
        saved_lang_ = lang ? std::optional<std::string>(lang) : std::nullopt;
        unsetenv("LANG");
    }
    void TearDown() override { saved_lang_ ? setenv("LANG", saved_lang_->c_str(), 1) : unsetenv("LANG"); }

    TempHome home_;
    std::shared_ptr<RecordingEvaluator> pages_ = std::make_shared<RecordingEvaluator>();
    std::optional<std::string> saved_lang_;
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
            std::string text = read_file(port_file_);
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
