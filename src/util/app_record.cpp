/*
 * Packs an app's documents, id and icons into one block with a digest, reads such a block back,
 * and finds a named section in an ELF file. The encoder writes a header and then the fields, with
 * a length before each; the decoder checks the header and digest before it splits the payload the
 * same way. Both run check_fields, so they accept the same records. A decoded record holds views
 * into the caller's bytes, which must outlive it.
 */
#include "util/app_record.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace util {
namespace {

// Must agree with the 32 in kAppRecordHeaderSize, or the payload would not start where the decoder
// looks for it.
constexpr std::size_t kDigestSize = 32;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Lowest byte first whatever the host's byte order: 0x00010002 is written as 02 00 01 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads four bytes unchecked, so the caller must have made sure they exist. Widening before the
// shift keeps a top byte of 0x80 or more out of the sign bit of an int.
std::uint32_t get_u32(const std::uint8_t* in) {
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24;
}

std::array<std::uint8_t, kDigestSize> sha256(std::span<const std::uint8_t> bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, bytes.data(), static_cast<gssize>(bytes.size()));
    std::array<std::uint8_t, kDigestSize> digest{};
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    return digest;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The fields in their order in the payload; encoder and decoder walk the same list.
std::array<std::span<const std::uint8_t>, 7> fields_of(const AppRecord& record) {
    return {bytes_of(record.app_document),
            bytes_of(record.shell_document),
            bytes_of(record.app_id),
            record.icon_32,
            record.icon_64,
            record.icon_128,
            record.tray_png};
}

// The indices repeat the order in fields_of. Moving a field in one place means moving it in the
// other, and records already written would then be read wrongly unless the version changes too.
AppRecord record_of(const std::array<std::span<const std::uint8_t>, 7>& fields) {
    return AppRecord{.app_document = text_of(fields[0]),
                     .shell_document = text_of(fields[1]),
                     .app_id = text_of(fields[2]),
                     .icon_32 = fields[3],
                     .icon_64 = fields[4],
                     .icon_128 = fields[5],
                     .tray_png = fields[6]};
}

// What a running app needs of each field; the same rules keep the encoder from writing a record
// that the decoder would refuse.
std::expected<void, std::string> check_fields(const AppRecord& record) {
    if (record.app_document.empty()) return std::unexpected("the application document is empty");
    if (record.shell_document.empty()) return std::unexpected("the shell settings document is empty");
    if (!is_app_id(record.app_id))
        return std::unexpected("the application id \"" + std::string(record.app_id) +
                               "\" is not a reverse-domain identifier such as org.example.App");
    const std::array icons{std::pair{record.icon_32, 32}, std::pair{record.icon_64, 64},
                           std::pair{record.icon_128, 128}};
    // Four bytes a pixel, and the size must match exactly: 32 * 32 * 4 = 4096, then 16384 and
    // 65536 bytes.
    for (const auto& [pixels, side] : icons)
        if (pixels.size() != std::size_t(side) * side * 4)
            return std::unexpected("the " + std::to_string(side) + " pixel icon has " + std::to_string(pixels.size()) +
                                   " bytes, not " + std::to_string(side * side * 4));
    // The size test must come first, since std::equal reads eight bytes of the field without
    // knowing its length. Only the signature is examined, not the image behind it.
    if (record.tray_png.size() < kPngSignature.size() ||
        !std::equal(kPngSignature.begin(), kPngSignature.end(), record.tray_png.begin()))
        return std::unexpected("the tray icon is not a PNG");
    return {};
}

}  // namespace

// Compares contents, not addresses, so records decoded from different buffers can be equal. It is
// written out because std::span has no == for a defaulted comparison to use.
bool operator==(const AppRecord& a, const AppRecord& b) {
    const auto left = fields_of(a);
    const auto right = fields_of(b);
    for (std::size_t i = 0; i < left.size(); ++i)
        if (!std::ranges::equal(left[i], right[i])) return false;
    return true;
}

bool is_app_id(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    std::size_t elements = 0;
    std::size_t start = 0;
    // The <= lets a trailing dot be seen: in "org.example." the last start is 12, equal to the
    // size, which gives an empty element and a refusal. Without a trailing dot, start ends one
    // past the size and the loop stops.
    while (start <= text.size()) {
        // When no dot is left, find returns npos, and min turns that into the end of the text.
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view element = text.substr(start, end - start);
        if (element.empty() || g_ascii_isdigit(element.front()) || element.front() == '-') return false;
        for (char c : element)
            if (!g_ascii_isalnum(c) && c != '_' && c != '-') return false;
        ++elements;
        start = end + 1;
    }
    // "org.example" has two elements and passes; "example" has one and does not.
    return elements >= 2;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_app_record(const AppRecord& record) {
    if (auto checked = check_fields(record); !checked) return std::unexpected(checked.error());
    std::vector<std::uint8_t> payload;
    for (const auto field : fields_of(record)) {
        // Checked before the cast, so that the length fits its 32 bits.
        if (field.size() > kAppRecordCapacity) return std::unexpected("a field is longer than the record space");
        put_u32(payload, static_cast<std::uint32_t>(field.size()));
        payload.insert(payload.end(), field.begin(), field.end());
    }
    // The header counts against the space: of 524288 bytes, 56 are header, leaving 524232 for
    // lengths and fields.
    const std::size_t total = kAppRecordHeaderSize + payload.size();
    if (total > kAppRecordCapacity)
        return std::unexpected("the record is too long: " + std::to_string(total) + " bytes, and the space holds " +
                               std::to_string(kAppRecordCapacity));
    // The order written here fixes the offsets the decoder reads: marker at 0, version at 16,
    // payload length at 20, digest at 24, payload at 56.
    std::vector<std::uint8_t> out(kAppRecordMarker.begin(), kAppRecordMarker.end());
    put_u32(out, kAppRecordVersion);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    const auto digest = sha256(payload);
    out.insert(out.end(), digest.begin(), digest.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::expected<AppRecord, std::string> decode_app_record(std::span<const std::uint8_t> space) {
    // The size test also covers the fixed-offset header reads further down.
    if (space.size() < kAppRecordHeaderSize ||
        !std::equal(kAppRecordMarker.begin(), kAppRecordMarker.end(), space.begin()))
        return std::unexpected("it is damaged (the record marker is missing)");
    const std::uint32_t version = get_u32(space.data() + 16);
    // A space with the marker but version 0 has had no record written into it, which is told apart
    // from damage.
    if (version == 0) return std::unexpected("the executable holds none; write one with trellin-record");
    if (version != kAppRecordVersion)
        return std::unexpected("it is of another version (" + std::to_string(version) + "; this program reads " +
                               std::to_string(kAppRecordVersion) + ")");
    const std::size_t length = get_u32(space.data() + 20);
    // The space is at least one header long here, so the subtraction cannot wrap. A shorter length
    // is normal: the rest is unused tail.
    if (length > space.size() - kAppRecordHeaderSize)
        return std::unexpected("it is too long (" + std::to_string(length) + " bytes; the space holds " +
                               std::to_string(space.size() - kAppRecordHeaderSize) + ")");
    const auto payload = space.subspan(kAppRecordHeaderSize, length);
    const auto digest = sha256(payload);
    // A match shows that the payload is what was digested, not that its lengths make sense, so the
    // bounds checks below are still needed.
    if (std::memcmp(digest.data(), space.data() + 24, kDigestSize) != 0)
        return std::unexpected("it is damaged (its digest does not match its contents)");

    std::array<std::span<const std::uint8_t>, 7> fields;
    std::size_t at = 0;
    for (auto& field : fields) {
        // at stays within the payload, so these subtractions cannot wrap. With a 10 byte payload
        // and a first length of 6, at goes from 0 to 4 to 10; the second field then finds 0 bytes
        // left and fails.
        if (payload.size() - at < 4) return std::unexpected("it is damaged (it ends inside a field's length)");
        const std::size_t size = get_u32(payload.data() + at);
        at += 4;
        if (size > payload.size() - at) return std::unexpected("it is damaged (a field runs past its end)");
        field = payload.subspan(at, size);
        at += size;
    }
    if (at != payload.size()) return std::unexpected("it is damaged (bytes follow its last field)");
    AppRecord record = record_of(fields);
    if (auto checked = check_fields(record); !checked)
        return std::unexpected("it is damaged (" + checked.error() + ")");
    return record;
}

std::expected<FileRange, std::string> find_elf_section(std::span<const std::uint8_t> file, std::string_view name) {
    // ELF64 header fields: e_shoff at 0x28, e_shentsize 0x3a, e_shnum 0x3c, e_shstrndx 0x3e.
    constexpr std::size_t kHeaderSize = 0x40;
    constexpr std::size_t kSectionHeaderSize = 0x40;
    if (file.size() < kHeaderSize || std::memcmp(file.data(),
                                                 "\x7f"
                                                 "ELF",
                                                 4) != 0)
        return std::unexpected("it is not an ELF file");
    if (file[4] != 2 || file[5] != 1) return std::unexpected("it is not a 64-bit little-endian ELF file");
    // Neither reader checks bounds. The header size test above covers the fixed offsets, and the
    // table test below covers those inside section headers.
    auto u16 = [&](std::size_t at) { return std::size_t{file[at]} | std::size_t{file[at + 1]} << 8; };
    auto u64 = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | file[at + i];
        return value;
    };
    const std::uint64_t table = u64(0x28);
    const std::size_t entry_size = u16(0x3a);
    const std::size_t count = u16(0x3c);
    const std::size_t names_index = u16(0x3e);
    // The order matters: once table is known to lie within the file, the subtraction cannot wrap,
    // and dividing avoids an overflowing product. In a 1000 byte file with its table at 744, 256 /
    // 64 allows 4 headers. A count of 0 fails too, as no names_index is below it.
    if (entry_size != kSectionHeaderSize || names_index >= count || table > file.size() ||
        count > (file.size() - table) / kSectionHeaderSize)
        return std::unexpected("its section table is damaged");
    auto section = [&](std::size_t index) -> std::expected<FileRange, std::string> {
        const std::size_t at = table + index * kSectionHeaderSize;
        const std::uint64_t offset = u64(at + 0x18);
        const std::uint64_t size = u64(at + 0x20);
        // Comparing size with what remains after offset avoids the sum offset + size, which could
        // wrap for a damaged header.
        if (offset > file.size() || size > file.size() - offset)
            return std::unexpected("a section lies outside the file");
        return FileRange{static_cast<std::size_t>(offset), static_cast<std::size_t>(size)};
    };
    const auto names = section(names_index);
    if (!names) return std::unexpected(names.error());
    const std::string_view name_table = text_of(file.subspan(names->offset, names->size));
    // Only the name table and the matching section are range-checked, so a section without bytes
    // in the file, such as .bss, does not stop the search. The first match wins.
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t name_offset = get_u32(file.data() + table + index * kSectionHeaderSize);
        // A name offset outside the table rules out this section alone; the search goes on.
        if (name_offset >= name_table.size()) continue;
        const std::string_view rest = name_table.substr(name_offset);
        // Names in the table end in a NUL. Cutting there demands the whole name, so ".text" does
        // not match ".text.hot".
        if (rest.substr(0, rest.find('\0')) != name) continue;
        return section(index);
    }
    return std::unexpected("it has no section " + std::string(name));
}

}  // namespace util
