// The free-name scheme: stem, "-", number, ".", extension, with the number counting up.
#include "util/free_name.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

namespace util {
namespace {

// A number as the scheme accepts it: an optional "+", then one or more decimal digits
// (leading zeros allowed) whose value fits in 32 bits.
std::optional<std::uint32_t> parse_counter(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string usable_file_name(std::string_view proposed) {
    if (auto slash = proposed.rfind('/'); slash != std::string_view::npos) proposed.remove_prefix(slash + 1);
    // The file system would end the name at a NUL (a JSON string can hold one), and every later
    // step must speak of the same file that is created.
    proposed = proposed.substr(0, proposed.find('\0'));
    if (proposed.empty() || proposed == "." || proposed == "..") return "download";
    return std::string(proposed);
}

std::string next_candidate_name(std::string_view file_name) {
    // A leading dot starts a hidden name, not an extension.
    const auto dot = file_name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? file_name.substr(0, dot) : file_name;

    std::string next;
    const auto dash = stem.rfind('-');
    const auto counter = dash == std::string_view::npos ? std::nullopt : parse_counter(stem.substr(dash + 1));
    if (counter) {
        next = std::string(stem.substr(0, dash)) + "-" + std::to_string(static_cast<std::uint32_t>(*counter + 1U));
    } else {
        next = std::string(stem) + "-1";
    }
    if (has_extension) next += file_name.substr(dot);
    return next;
}

std::expected<void, std::string> check_proposed_name(std::string_view proposed) {
    const auto refuse = [&](std::size_t at, std::string_view what, unsigned code) {
        char code_text[16];
        std::snprintf(code_text, sizeof code_text, "U+%04X", code);
        return std::unexpected("the file name holds " + std::string(what) + " (" + code_text + ") at byte " +
                               std::to_string(at) + "; such a name is not saved");
    };
    for (std::size_t at = 0; at < proposed.size(); ++at) {
        const auto byte = static_cast<unsigned char>(proposed[at]);
        if (byte < 0x20 || byte == 0x7f) return refuse(at, "a control character", byte);
        if (at + 1 >= proposed.size()) break;
        const auto next = static_cast<unsigned char>(proposed[at + 1]);
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) return refuse(at, "a control character", next);
        if (byte == 0xe2 && at + 2 < proposed.size()) {
            const auto last = static_cast<unsigned char>(proposed[at + 2]);
            const unsigned code = 0x2000u | ((next & 0x3fu) << 6) | (last & 0x3fu);
            if ((code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069))
                return refuse(at, "a bidirectional text control", code);
        }
    }
    return {};
}

std::string check_file_or_append(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return {};
    std::string candidate(path);
    struct stat status {};
    for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
        if (::stat(candidate.c_str(), &status) != 0) return candidate;
        const auto slash = candidate.rfind('/');
        const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
        candidate =
            candidate.substr(0, name_start) + next_candidate_name(std::string_view(candidate).substr(name_start));
    }
    return {};
}

std::expected<std::string, std::string> claim_free_name(
    int dir_fd, std::string wanted, const std::function<int(int dir_fd, const char* name)>& link_as) {
    // A NUL would cut the name short for the system calls, and a "/" would leave the directory.
    if (wanted.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::unexpected("the name \"" + wanted.substr(0, wanted.find('\0')) + "\" holds a NUL or a \"/\"");
    std::string name = std::move(wanted);
    for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
        struct stat status {};
        // The status test keeps the numbering of check_file_or_append (a dangling symbolic
        // link counts as free); the exclusive link then settles any race.
        if (::fstatat(dir_fd, name.c_str(), &status, 0) != 0) {
            const int error = link_as(dir_fd, name.c_str());
            if (error == 0) return name;
            if (error != EEXIST) return std::unexpected(error_text(error));
        }
        name = next_candidate_name(name);
    }
    return std::unexpected("no free name among the first " + std::to_string(kFreeNameAttempts) + " tried");
}

std::string error_text(int error_number) { return std::system_category().message(error_number); }

}  // namespace util
