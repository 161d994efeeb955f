// The app record: everything that makes one app differ from another (its documents, identity and
// icons), kept in a space of the executable that is written after linking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// The record space starts with this marker, also while no record is written into it.
inline constexpr std::string_view kAppRecordMarker = "TrellinAppRecord";
inline constexpr std::uint32_t kAppRecordVersion = 1;
// Marker, version, payload length, SHA-256 of the payload.
inline constexpr std::size_t kAppRecordHeaderSize = 16 + 4 + 4 + 32;
// The space an executable sets aside: the icons take 85 KiB and a tray PNG, the rest is for the
// documents.
inline constexpr std::size_t kAppRecordCapacity = 512 * 1024;
// The section of the executable that holds the space.
inline constexpr std::string_view kAppRecordSection = ".trellin_record";

// Views into the bytes the record was decoded from (or that are to be encoded).
struct AppRecord {
    std::string_view app_document;
    std::string_view shell_document;  // names the product, and so the data directory
    std::string_view app_id;
    std::span<const std::uint8_t> icon_32;   // raw RGBA, 32 by 32
    std::span<const std::uint8_t> icon_64;   // raw RGBA, 64 by 64
    std::span<const std::uint8_t> icon_128;  // raw RGBA, 128 by 128
    std::span<const std::uint8_t> tray_png;  // the tray icon as the tray service reads it, a PNG

    friend bool operator==(const AppRecord& a, const AppRecord& b);
};

// A reverse-domain identifier that GApplication accepts and that names files safely.
bool is_app_id(std::string_view text);

// The record as it goes into the space: header and payload, without the space's unused tail.
// Refuses fields a running app could not use (an identifier that is not one, icons of the wrong
// size), so that nothing the decoder would call damaged is ever written.
std::expected<std::vector<std::uint8_t>, std::string> encode_app_record(const AppRecord& record);

// The record in a space (the whole space, unused tail included), or a sentence that says what is
// wrong: "holds no app record", "is damaged", "is of another version", "is too long".
std::expected<AppRecord, std::string> decode_app_record(std::span<const std::uint8_t> space);

// Where a section of that name lies in an ELF64 little-endian file: offset and size in the file.
struct FileRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};
std::expected<FileRange, std::string> find_elf_section(std::span<const std::uint8_t> file, std::string_view name);

}  // namespace util
