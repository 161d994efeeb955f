// Writes an app record into a copy of a Trellin executable, and reads one back: the one writer of
// records, used by the build after linking and by trellin-make-app on an installed executable.
//
//   trellin-record write BASE OUT --document FILE --shell-document FILE --app-id ID --icons DIR
//   trellin-record write BASE OUT --record-of APP
//   trellin-record extract EXECUTABLE DIR
//
// DIR holds icon-32.rgba, icon-64.rgba, icon-128.rgba and tray-icon.png. OUT may be BASE itself.
// The copy is written under a temporary name beside OUT, read back and checked, and only then
// renamed into place, so OUT is never a half-written or unchecked executable.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/app_record.h"
#include "util/unique_fd.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the exit status 1, so that callers can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "trellin-record: %s\n", message.c_str());
    return 1;
}

// Reads the whole file into memory. The error carries GLib's message, and callers put the path
// they were working on before it.
std::expected<Bytes, std::string> read_file(const std::filesystem::path& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected(message);
    }
    Bytes bytes(contents, contents + length);
    g_free(contents);
    return bytes;
}

// A single write may take only part of the data, so this goes on with the rest: if 4 of 10 bytes
// are taken, the next call gets the last 6. A call interrupted by a signal is repeated.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(g_strerror(errno)));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// The record space of an executable's bytes: its section, which must start with the marker.
std::expected<util::FileRange, std::string> record_space(std::span<const std::uint8_t> file,
                                                         const std::filesystem::path& path) {
    const auto section = util::find_elf_section(file, util::kAppRecordSection);
    if (!section) return std::unexpected(path.string() + " has no record space: " + section.error());
    const auto space = file.subspan(section->offset, section->size);
    // The size is tested first, so a section shorter than a header is refused before its start is
    // compared with the marker.
    if (space.size() < util::kAppRecordHeaderSize ||
        std::string_view(reinterpret_cast<const char*>(space.data()), util::kAppRecordMarker.size()) !=
            util::kAppRecordMarker)
        return std::unexpected(path.string() + " has no record space: its section does not start with the marker");
    // The offset counts from the start of the file, not of the section, so callers apply it to the
    // same bytes they passed in.
    return section;
}

// Encoding, reading BASE and the size check all come before the temporary file exists, so a
// failure there leaves nothing to remove. BASE is held in memory as a whole, which is what lets
// OUT be the same path.
std::expected<void, std::string> write_record(const std::filesystem::path& base, const std::filesystem::path& out,
                                              const util::AppRecord& record) {
    auto encoded = util::encode_app_record(record);
    if (!encoded) return std::unexpected(encoded.error());
    auto file = read_file(base);
    if (!file) return std::unexpected("cannot read " + base.string() + ": " + file.error());
    const auto space = record_space(*file, base);
    if (!space) return std::unexpected(space.error());
    if (encoded->size() > space->size)
        return std::unexpected(base.string() + " has a record space of " + std::to_string(space->size) +
                               " bytes, too small for this record of " + std::to_string(encoded->size()) + " bytes");
    // The whole space is cleared first because the new record may be shorter than the old: with
    // 600 bytes over 900, the last 300 of the old one would otherwise stay behind.
    std::fill(file->begin() + std::ptrdiff_t(space->offset),
              file->begin() + std::ptrdiff_t(space->offset + space->size), 0);
    std::copy(encoded->begin(), encoded->end(), file->begin() + std::ptrdiff_t(space->offset));

    // A bare file name has an empty parent path, which stands for the current directory. The
    // temporary must share OUT's directory, since rename cannot cross file systems.
    const std::filesystem::path directory = out.parent_path().empty() ? "." : out.parent_path();
    std::string temporary = (directory / ("." + out.filename().string() + ".XXXXXX")).string();
    // g_mkstemp_full replaces the XXXXXX inside the string itself, so from here on temporary holds
    // the real name. Mode 0700 keeps the file to its owner until it is complete.
    util::UniqueFd fd(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0700));
    if (!fd) return std::unexpected("cannot create a file beside " + out.string() + ": " + g_strerror(errno));
    // Each failure from here to the rename goes through this, so no temporary file is left. The
    // message is built before the call, so its errno text is fixed before unlink can change errno.
    auto fail_with = [&](std::string message) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(message));
    };
    if (auto written = write_all(fd.get(), *file); !written)
        return fail_with("cannot write " + temporary + ": " + written.error());
    // fchmod is not subject to the umask, so the result is 0755 whatever the caller's setting. The
    // data is synced before the rename so that OUT's name is not moved to contents still waiting
    // to be written. close can report a late error too, and release() hands over the descriptor so
    // that it is closed once.
    if (::fchmod(fd.get(), 0755) != 0 || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0)
        return fail_with("cannot write " + temporary + ": " + g_strerror(errno));

    // Read back from the file system: what is renamed into place is what the app will read.
    auto written = read_file(temporary);
    if (!written) return fail_with("cannot read back " + temporary + ": " + written.error());
    const auto written_space = record_space(*written, temporary);
    if (!written_space) return fail_with(written_space.error());
    // The decoded record views into the bytes of written, which must therefore live until the
    // comparison below.
    const auto decoded =
        util::decode_app_record(std::span(*written).subspan(written_space->offset, written_space->size));
    if (!decoded) return fail_with("the record written into " + temporary + " reads back wrong: " + decoded.error());
    // Decoding without an error shows only that the record is well formed; this shows that it is
    // the one asked for.
    if (!(*decoded == record)) return fail_with("the record written into " + temporary + " differs from the one given");
    // rename replaces OUT in one step, so anyone opening it gets either the old file or the new
    // one. When OUT is BASE, this is the first moment BASE changes.
    if (::rename(temporary.c_str(), out.c_str()) != 0)
        return fail_with("cannot rename " + temporary + " to " + out.string() + ": " + g_strerror(errno));
    return {};
}

// The record of an executable, with the bytes it views into.
struct ReadRecord {
    // Must live as long as record is used. Moving the struct keeps the views good, because the
    // vector's buffer moves along; a copy's record would still point into the original's buffer.
    Bytes file;
    util::AppRecord record;
};

std::expected<ReadRecord, std::string> read_record(const std::filesystem::path& path) {
    ReadRecord result;
    auto file = read_file(path);
    if (!file) return std::unexpected("cannot read " + path.string() + ": " + file.error());
    // The bytes move to their final owner before decoding, so the record's views point into the
    // buffer that is returned.
    result.file = std::move(*file);
    const auto space = record_space(result.file, path);
    if (!space) return std::unexpected(space.error());
    auto record = util::decode_app_record(std::span(result.file).subspan(space->offset, space->size));
    if (!record) return std::unexpected("the record of " + path.string() + ": " + record.error());
    result.record = *record;
    return result;
}

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The files extract writes and `write --icons` reads, by field.
struct FieldFile {
    const char* name;
    // A pointer to member, so that a loop over the table can pick the matching field out of any
    // record.
    std::span<const std::uint8_t> util::AppRecord::*icon;
};
// The names are also the keys under which write() keeps the loaded icons, and it spells them out
// again when it fills the record. Change both together: a key that does not match would quietly
// yield an empty icon.
constexpr FieldFile kIconFiles[] = {{"icon-32.rgba", &util::AppRecord::icon_32},
                                    {"icon-64.rgba", &util::AppRecord::icon_64},
                                    {"icon-128.rgba", &util::AppRecord::icon_128},
                                    {"tray-icon.png", &util::AppRecord::tray_png}};

// The directory must already exist. Files are written one after another, and the first failure
// stops the run, leaving those already written in place.
int extract(const std::filesystem::path& executable, const std::filesystem::path& directory) {
    const auto read = read_record(executable);
    if (!read) return fail(read.error());
    const auto& record = read->record;
    // The spans view into read, which lives until the function returns, so nothing is copied here.
    std::vector<std::pair<std::string, std::span<const std::uint8_t>>> files{
        {"app.json", bytes_of(record.app_document)},
        {"shell.json", bytes_of(record.shell_document)},
        {"app-id", bytes_of(record.app_id)}};
    for (const auto& icon : kIconFiles) files.emplace_back(icon.name, record.*icon.icon);
    for (const auto& [name, bytes] : files) {
        const auto path = directory / name;
        GError* error = nullptr;
        // The length is passed explicitly because the icons are binary and may contain zero bytes.
        if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                                 static_cast<gssize>(bytes.size()), &error)) {
            const std::string message = error->message;
            g_error_free(error);
            return fail(message);
        }
    }
    return 0;
}

// Gets a record in one of two ways, whole from another executable or put together from the
// options, and hands it to write_record. In both, the bytes behind the record's views are locals
// or options that outlive that call.
int write(const std::filesystem::path& base, const std::filesystem::path& out,
          const std::map<std::string, std::string>& options) {
    if (options.contains("--record-of")) {
        // The other record is taken as it stands, so options that would replace parts of it are
        // refused rather than ignored.
        if (options.size() != 1) return fail("--record-of goes alone");
        const auto read = read_record(options.at("--record-of"));
        if (!read) return fail(read.error());
        if (auto written = write_record(base, out, read->record); !written) return fail(written.error());
        return 0;
    }
    // main lets through five option names and --record-of is ruled out above, so passing this loop
    // means exactly these four are present.
    for (const char* required : {"--document", "--shell-document", "--app-id", "--icons"})
        if (!options.contains(required)) return fail(std::string("write needs ") + required);
    // Owns the loaded bytes while the record views them. Adding entries to a map does not move the
    // existing ones.
    std::map<std::string, Bytes> contents;
    auto load = [&](const std::string& key, const std::filesystem::path& path) -> std::expected<void, std::string> {
        auto bytes = read_file(path);
        if (!bytes) return std::unexpected("cannot read " + path.string() + ": " + bytes.error());
        contents[key] = std::move(*bytes);
        return {};
    };
    // Pairs each key in contents with the file to load. Nothing is written until every input has
    // been read.
    std::vector<std::pair<std::string, std::filesystem::path>> inputs{{"document", options.at("--document")},
                                                                      {"shell", options.at("--shell-document")}};
    for (const auto& icon : kIconFiles)
        inputs.emplace_back(icon.name, std::filesystem::path(options.at("--icons")) / icon.name);
    for (const auto& [key, path] : inputs)
        if (auto loaded = load(key, path); !loaded) return fail(loaded.error());
    // The key must have been loaded already, since operator[] would otherwise add an empty entry
    // and give empty text.
    auto text = [&](const std::string& key) {
        return std::string_view(reinterpret_cast<const char*>(contents[key].data()), contents[key].size());
    };
    // The app ID is the option's own text, while the other fields come from files. The icon fields
    // are spans over the vectors in contents.
    util::AppRecord record{.app_document = text("document"),
                           .shell_document = text("shell"),
                           .app_id = options.at("--app-id"),
                           .icon_32 = contents["icon-32.rgba"],
                           .icon_64 = contents["icon-64.rgba"],
                           .icon_128 = contents["icon-128.rgba"],
                           .tray_png = contents["tray-icon.png"]};
    if (auto written = write_record(base, out, record); !written) return fail(written.error());
    return 0;
}

// Status 2 marks a wrong command line, as distinct from the 1 that fail returns.
int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s write BASE OUT --document FILE --shell-document FILE --app-id ID --icons DIR\n"
                 "       %s write BASE OUT --record-of APP\n"
                 "       %s extract EXECUTABLE DIR\n",
                 program, program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "extract" && argc == 4) return extract(argv[2], argv[3]);
    // The program name, mode, BASE and OUT make four arguments and each option adds a name and a
    // value, so an odd count means a value is missing: "write a b --app-id" gives 5. An extract
    // with the wrong number of arguments ends here as well.
    if (mode != "write" || argc < 4 || argc % 2 != 0) return usage(argv[0]);
    std::map<std::string, std::string> options;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key != "--document" && key != "--shell-document" && key != "--app-id" && key != "--icons" &&
            key != "--record-of")
            return usage(argv[0]);
        // emplace keeps the first value and reports false for a repeated key, so neither value
        // silently wins.
        if (!options.emplace(key, argv[i + 1]).second) return fail(key + " is given twice");
    }
    // With no options at all the map is empty, and write() answers by naming the first one it
    // needs, --document.
    return write(argv[2], argv[3], options);
}
