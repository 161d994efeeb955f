/*
 * Checks the byte layout of an app's record and the search for its place in an ELF file. A sample
 * record goes through encode_app_record, is copied to the front of a zeroed space and comes back
 * through decode_app_record; other tests damage that space and look for the expected words in the
 * error. The writer is given bad inputs made from the same sample. The section search runs on a
 * small ELF file built by hand, so its offsets are known to the byte.
 */
#include "util/app_record.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Raw pixels at four bytes each: 32 * 32 * 4 = 4096 bytes, then 16384 and 65536. The vectors must
// outlive the records that sample() returns, because a record's icons are views and not copies.
const Bytes kIcon32(32 * 32 * 4, 0x11);
const Bytes kIcon64(64 * 64 * 4, 0x22);
const Bytes kIcon128(128 * 128 * 4, 0x33);
// The eight signature bytes of a PNG, then filler. The round trip accepts this, so the record's
// check does not decode the image.
const Bytes kTrayPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'r', 'e', 's', 't'};

util::AppRecord sample() {
    return {.app_document = R"({"windows": [{"url": "https://notes.example.com/"}]})",
            .shell_document = R"({"product": {"name": "TrellinNotes"}})",
            .app_id = "org.trellin.app.Notes",
            .icon_32 = kIcon32,
            .icon_64 = kIcon64,
            .icon_128 = kIcon128,
            .tray_png = kTrayPng};
}

// The record as it lies in a space of the full capacity, unused tail zeroed.
Bytes in_space(const Bytes& encoded, std::size_t capacity = util::kAppRecordCapacity) {
    Bytes space(capacity, 0);
    // The min keeps the copy inside a capacity smaller than the record, which is then cut short
    // instead of running past the vector.
    std::memcpy(space.data(), encoded.data(), std::min(encoded.size(), capacity));
    return space;
}

// Overwrites four bytes, lowest first: 2 at offset 16 becomes 02 00 00 00. The vector must already
// reach at + 4, as nothing here grows it.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(AppRecordTest, ReadsBackWhatWasWrittenAndIgnoresTheUnusedTail) {
    const auto encoded = util::encode_app_record(sample());
    ASSERT_TRUE(encoded) << encoded.error();
    const Bytes space = in_space(*encoded);
    const auto decoded = util::decode_app_record(space);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, sample());
    EXPECT_EQ(decoded->app_id, "org.trellin.app.Notes");
    // Views into the space itself: the running app copies nothing.
    EXPECT_GE(decoded->icon_128.data(), space.data());
    EXPECT_LT(decoded->icon_128.data(), space.data() + space.size());
}

TEST(AppRecordTest, ABadRecordIsRefusedWithWhatIsWrong) {
    const auto encoded = util::encode_app_record(sample());
    ASSERT_TRUE(encoded);
    const std::size_t header = util::kAppRecordHeaderSize;
    // The offsets follow the header: the marker comes first, the version is at 16, the payload
    // length at 20 and the 32-byte digest at 24, so byte 30 lies inside the digest. Zeroing from
    // 16 on leaves the marker standing, which reads as a space without a record and not as damage.
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string message;
    } cases[] = {
        {"an unwritten space", [](Bytes& s) { std::fill(s.begin() + 16, s.end(), 0); }, "holds none"},
        {"no marker", [](Bytes& s) { s[0] = 'X'; }, "damaged (the record marker is missing)"},
        {"a newer version", [](Bytes& s) { put_u32(s, 16, 2); }, "of another version (2; this program reads 1)"},
        {"a length past the space", [](Bytes& s) { put_u32(s, 20, util::kAppRecordCapacity); }, "too long"},
        {"a flipped document byte", [=](Bytes& s) { s[header + 4] ^= 1; }, "damaged (its digest does not match"},
        {"a flipped digest byte", [](Bytes& s) { s[30] ^= 0x80; }, "damaged (its digest does not match"},
        {"a shorter length", [](Bytes& s) { put_u32(s, 20, 100); }, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so one case's damage does not hide the next one's.
        Bytes space = in_space(*encoded);
        c.change(space);
        const auto decoded = util::decode_app_record(space);
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find(c.message), std::string::npos) << decoded.error();
    }
    // Input shorter than the header must end in an error before any header field is read.
    EXPECT_FALSE(util::decode_app_record(std::span(*encoded).first(header - 1)));
}

// A record whose digest is right but whose fields are not what an app can use: the layout is
// checked after the digest, so a writer that got it wrong is caught too.
TEST(AppRecordTest, FieldsThatDoNotAddUpAreDamage) {
    const auto encoded = util::encode_app_record(sample());
    ASSERT_TRUE(encoded);
    Bytes payload(encoded->begin() + util::kAppRecordHeaderSize, encoded->end());
    payload.push_back(0);  // a byte after the last field
    // The old header is kept for its marker and version; length and digest are then written anew
    // to match the longer payload. Without both, decoding would stop at the digest and never reach
    // the layout check.
    Bytes record(encoded->begin(), encoded->begin() + util::kAppRecordHeaderSize);
    put_u32(record, 20, static_cast<std::uint32_t>(payload.size()));
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, payload.data(), static_cast<gssize>(payload.size()));
    // In and out: the room at offset 24 going in, the number of bytes written coming out. SHA-256
    // fills all 32.
    gsize length = 32;
    g_checksum_get_digest(checksum, record.data() + 24, &length);
    g_checksum_free(checksum);
    record.insert(record.end(), payload.begin(), payload.end());
    const auto decoded = util::decode_app_record(in_space(record));
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find("bytes follow its last field"), std::string::npos) << decoded.error();
}

TEST(AppRecordTest, TheWriterRefusesWhatAnAppCouldNotUse) {
    // The case below uses all but 1000 of these bytes. Such a document would fit by itself, but
    // the three icons add 4096 + 16384 + 65536 = 86016 bytes and push the record over the
    // capacity.
    const Bytes long_document(util::kAppRecordCapacity, '{');
    // One pixel row short: 16128 bytes where a 64 pixel icon has 16384.
    const Bytes short_icon(63 * 64 * 4, 0);
    const struct {
        const char* what;
        std::function<void(util::AppRecord&)> change;
        std::string message;
    } cases[] = {
        {"an identifier of one element", [](util::AppRecord& r) { r.app_id = "Notes"; }, "not a reverse-domain"},
        {"an identifier with a space", [](util::AppRecord& r) { r.app_id = "org.my notes.App"; }, "not a reverse"},
        {"an element starting with a digit", [](util::AppRecord& r) { r.app_id = "org.2notes"; }, "not a reverse"},
        {"an empty document", [](util::AppRecord& r) { r.app_document = ""; }, "application document is empty"},
        {"an icon of the wrong size", [&](util::AppRecord& r) { r.icon_64 = short_icon; }, "64 pixel icon"},
        {"a tray icon that is no PNG", [](util::AppRecord& r) { r.tray_png = kIcon32; }, "not a PNG"},
        {"a document longer than the space",
         [&](util::AppRecord& r) {
             r.app_document =
                 std::string_view(reinterpret_cast<const char*>(long_document.data()), long_document.size() - 1000);
         },
         "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = sample();
        c.change(record);
        const auto encoded = util::encode_app_record(record);
        ASSERT_FALSE(encoded);
        EXPECT_NE(encoded.error().find(c.message), std::string::npos) << encoded.error();
    }
    // The accepted edge: two elements are enough, hyphens and underscores are allowed, and a digit
    // may follow a leading underscore.
    for (const char* id : {"org.trellin.app.MyNotes", "org.trellin.app._2Notes_130f70ae5b44", "a-b.c_d"})
        EXPECT_TRUE(util::is_app_id(id)) << id;
}

// The smallest ELF64 file with a section table of a null section, the names and the record space.
Bytes elf_with_record_section(const Bytes& contents) {
    // A name is referred to by its offset in this table: .shstrtab starts at 1 and .trellin_record
    // at 11. The explicit length 11 keeps the NUL bytes, at which a plain literal would end.
    const std::string names = std::string("\0.shstrtab\0", 11) + ".trellin_record" + '\0';
    Bytes file(0x40, 0);
    // The literal is split because E is a hex digit and "\x7fE" would read as one escape. The
    // bytes after the magic say 64-bit, little-endian, version 1.
    std::memcpy(file.data(),
                "\x7f"
                "ELF\x02\x01\x01",
                7);
    const std::size_t names_at = file.size();
    file.insert(file.end(), names.begin(), names.end());
    const std::size_t contents_at = file.size();
    file.insert(file.end(), contents.begin(), contents.end());
    const std::size_t table = file.size();
    auto put = [&](std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // Must come before the put calls, which write into the table by index. Three headers of 0x40
    // bytes; the first stays zero as the null section.
    file.resize(table + 3 * 0x40, 0);
    // File header: where the section table starts, the size of an entry, the number of entries,
    // and the index of the section that holds the names.
    put(0x28, table, 8);
    put(0x3a, 0x40, 2);
    put(0x3c, 3, 2);
    put(0x3e, 1, 2);
    // In a section header the name offset is at 0, the file offset at 0x18 and the size at 0x20.
    // The section type stays zero, so the search cannot depend on it.
    put(table + 0x40, 1, 4);
    put(table + 0x40 + 0x18, names_at, 8);
    put(table + 0x40 + 0x20, names.size(), 8);
    put(table + 0x80, 11, 4);
    put(table + 0x80 + 0x18, contents_at, 8);
    put(table + 0x80 + 0x20, contents.size(), 8);
    return file;
}

TEST(AppRecordTest, FindsTheRecordSectionOfAnElfFile) {
    const Bytes contents{'T', 'r', 'e', 'l', 'l', 'i', 'n'};
    Bytes file = elf_with_record_section(contents);
    const auto range = util::find_elf_section(file, util::kAppRecordSection);
    ASSERT_TRUE(range) << range.error();
    EXPECT_EQ(Bytes(file.begin() + range->offset, file.begin() + range->offset + range->size), contents);
    EXPECT_FALSE(util::find_elf_section(file, ".text"));

    // Byte 0x2c is the fifth of the table offset at 0x28, so 0xff there moves the table far past
    // the end. In the last header, 0x1f is the top byte of the file offset, which makes that
    // offset huge in the same way.
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string message;
    } cases[] = {
        {"no ELF magic", [](Bytes& f) { f[1] = 'X'; }, "not an ELF file"},
        {"32-bit", [](Bytes& f) { f[4] = 1; }, "64-bit little-endian"},
        {"a section table past the end", [](Bytes& f) { f[0x2c] = 0xff; }, "section table is damaged"},
        {"a section past the end", [](Bytes& f) { f[f.size() - 0x40 + 0x1f] = 0x7f; }, "outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = file;
        c.change(changed);
        const auto found = util::find_elf_section(changed, util::kAppRecordSection);
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().find(c.message), std::string::npos) << found.error();
    }
}

}  // namespace
