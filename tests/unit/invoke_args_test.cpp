// Decoding the argument objects of the download commands: both record forms and every rejection text.
#include "app/invoke_args.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds JSON argument texts to the two download decoders and compares the decoded fields or the
// exact error text. Both commands take their record under "params", either as an object with named
// members or as an array in field order. A missing "params" has an error of its own, while faults
// inside the record carry a prefix naming the argument and the command. Later tests cover deep
// nesting and the compact form of the binary command, which has to behave like the general form.
TEST(InvokeArgsTest, DownloadFileInBothForms) {
    // Members may come in either order, and unknown ones are skipped both inside "params" and
    // beside it. In the array form position decides: the URL first, then the file name.
    for (const std::string_view args : {
             R"({"params": {"url": "https://a.test/f.pdf", "filename": "f.pdf"}})",
             R"({"params": {"filename": "f.pdf", "extra": [1, {}], "url": "https://a.test/f.pdf"}, "other": null})",
             R"({"params": ["https://a.test/f.pdf", "f.pdf"]})",
         }) {
        SCOPED_TRACE(args);
        const auto params = app::decode_download_file_args(args);
        ASSERT_TRUE(params) << params.error();
        EXPECT_EQ(params->url, "https://a.test/f.pdf");
        EXPECT_EQ(params->filename, "f.pdf");
    }
}

TEST(InvokeArgsTest, BinaryDownloadKeepsEveryByte) {
    std::string args = R"({"params": {"filename": "b.bin", "binary": [)";
    // The values run from 0 to 255 and start again, so each byte value occurs at least three
    // times. The comma is left out after the last element, since JSON allows none there.
    for (int i = 0; i < 1000; ++i) args += std::to_string(i % 256) + (i < 999 ? "," : "");
    args += "]}}";
    const auto params = app::decode_binary_download_args(args);
    ASSERT_TRUE(params) << params.error();
    EXPECT_EQ(params->filename, "b.bin");
    // The size is checked with an assertion before the loop, which also stops at the first wrong
    // byte instead of reporting up to a thousand.
    ASSERT_EQ(params->binary.size(), 1000u);
    for (std::size_t i = 0; i < params->binary.size(); ++i) ASSERT_EQ(params->binary[i], i % 256) << i;
}

TEST(InvokeArgsTest, BinaryDownloadAcceptsEmptyContentAndArrayForm) {
    // An empty array is valid content and must not be mistaken for a missing field.
    const auto empty = app::decode_binary_download_args(R"({"params": {"filename": "e", "binary": []}})");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->binary.empty());
    // For this command the array form is the file name followed by the bytes, and 0 and 255 are
    // the two ends of the accepted range.
    const auto array_form = app::decode_binary_download_args(R"({"params": ["a", [0, 255]]})");
    ASSERT_TRUE(array_form) << array_form.error();
    EXPECT_EQ(array_form->binary, (std::vector<std::uint8_t>{0, 255}));
}

// An argument text with the complete error it must produce. The texts are compared whole, so a
// change of wording fails the test.
struct Rejection {
    std::string args;
    std::string error;
};

TEST(InvokeArgsTest, DownloadFileRejections) {
    const std::string prefix = "invalid args `params` for command `download_file`: ";
    // With both fields absent, the URL is the one reported. A repeated field is an error even when
    // both values agree. An array that is too short reports its length and the expected two
    // elements, while one that is too long has a different text. The last four rows have no usable
    // "params" key at the top level, since the key is matched with its case and an array or null
    // has no keys, so their error comes without the prefix.
    const Rejection cases[] = {
        {R"({"params": null})", prefix + "invalid type: null, expected struct DownloadFileParams"},
        {R"({"params": "https://a.test"})",
         prefix + "invalid type: string \"https://a.test\", expected struct DownloadFileParams"},
        {R"({"params": {"filename": "f"}})", prefix + "missing field `url`"},
        {R"({"params": {}})", prefix + "missing field `url`"},
        {R"({"params": {"url": "u"}})", prefix + "missing field `filename`"},
        {R"({"params": {"url": "u", "url": "u", "filename": "f"}})", prefix + "duplicate field `url`"},
        {R"({"params": {"url": 7, "filename": "f"}})", prefix + "invalid type: integer `7`, expected a string"},
        {R"({"params": {"url": "u", "filename": ["f"]}})", prefix + "invalid type: sequence, expected a string"},
        {R"({"params": ["u"]})", prefix + "invalid length 1, expected struct DownloadFileParams with 2 elements"},
        {R"({"params": []})", prefix + "invalid length 0, expected struct DownloadFileParams with 2 elements"},
        {R"({"params": ["u", "f", "g"]})", prefix + "invalid length 3, expected fewer elements in array"},
        {R"({"params": [{}, "f"]})", prefix + "invalid type: map, expected a string"},
        {R"({})", "command download_file missing required key params"},
        {R"({"Params": {"url": "u", "filename": "f"}})", "command download_file missing required key params"},
        {R"(["params"])", "command download_file missing required key params"},
        {R"(null)", "command download_file missing required key params"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        const auto params = app::decode_download_file_args(args);
        ASSERT_FALSE(params);
        EXPECT_EQ(params.error(), error);
    }
}

TEST(InvokeArgsTest, BinaryDownloadRejections) {
    const std::string prefix = "invalid args `params` for command `download_file_by_binary`: ";
    // Elements must be written as integers from 0 to 255. 256 and -1 are integers out of range and
    // give "invalid value", while 1.0 is refused by type although its value is whole.
    // 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit integer can
    // hold, so it is read and reported as a floating point number. A missing comma, as in "[1 2]",
    // is a syntax error that still carries the prefix.
    const Rejection cases[] = {
        {R"({"params": null})", prefix + "invalid type: null, expected struct BinaryDownloadParams"},
        {R"({"params": {"filename": "f", "binary": [1, 256]}})", prefix + "invalid value: integer `256`, expected u8"},
        {R"({"params": {"filename": "f", "binary": [-1]}})", prefix + "invalid value: integer `-1`, expected u8"},
        {R"({"params": {"filename": "f", "binary": [1.5]}})",
         prefix + "invalid type: floating point `1.5`, expected u8"},
        {R"({"params": {"filename": "f", "binary": [1.0]}})",
         prefix + "invalid type: floating point `1.0`, expected u8"},
        {R"({"params": {"filename": "f", "binary": [18446744073709551616]}})",
         prefix + "invalid type: floating point `18446744073709551616.0`, expected u8"},
        {R"({"params": {"filename": "f", "binary": ["7"]}})", prefix + "invalid type: string \"7\", expected u8"},
        {R"({"params": {"filename": "f", "binary": [null]}})", prefix + "invalid type: null, expected u8"},
        {R"({"params": {"filename": "f", "binary": [[1]]}})", prefix + "invalid type: sequence, expected u8"},
        {R"({"params": {"filename": "f", "binary": "x"}})", prefix + "invalid type: string \"x\", expected a sequence"},
        {R"({"params": {"filename": "f", "binary": {}}})", prefix + "invalid type: map, expected a sequence"},
        {R"({"params": {"filename": "f", "binary": [1 2]}})", prefix + "expected `,` or `]`"},
        {R"({"params": {"binary": []}})", prefix + "missing field `filename`"},
        {R"({"params": ["f"]})", prefix + "invalid length 1, expected struct BinaryDownloadParams with 2 elements"},
        {R"({"params": ["f", [], []]})", prefix + "invalid length 3, expected fewer elements in array"},
        {R"({"binary": []})", "command download_file_by_binary missing required key params"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        const auto params = app::decode_binary_download_args(args);
        ASSERT_FALSE(params);
        EXPECT_EQ(params.error(), error);
    }
}

// Unknown members are read through and checked, at any depth the page sends: a deep nest is
// refused instead of running the native stack out (100000 levels crashed the app).
TEST(InvokeArgsTest, DeeplyNestedUnknownMembersAreRefusedNotRecursedInto) {
    // The accepted and refused depths lie on both sides of 128, which has no row of its own. The
    // largest is there to show that the refusal comes before the stack runs out.
    const std::pair<std::size_t, bool> cases[] = {{10, true}, {127, true}, {129, false}, {100000, false}};
    for (const auto& [depth, accepted] : cases) {
        SCOPED_TRACE(depth);
        for (const char* open_close : {"[]", "{}"}) {
            // Opens the nest depth times, puts a 0 in the middle and closes it as often. Depth 2
            // gives "[[0]]" for arrays and "{"k":{"k":0}}" for objects.
            std::string nest;
            for (std::size_t i = 0; i < depth; ++i) nest += open_close[0] == '[' ? "[" : "{\"k\":";
            nest += "0";
            for (std::size_t i = 0; i < depth; ++i) nest += open_close[1];
            // Here the nest is an unknown member inside the record, next to valid fields, so only
            // its depth can cause a refusal.
            const std::string args = R"({"params":{"filename":"a","binary":[1],"extra":)" + nest + "}}";
            const auto params = app::decode_binary_download_args(args);
            EXPECT_EQ(params.has_value(), accepted);
            if (!accepted) {
                EXPECT_NE(params.error().find("recursion limit exceeded"), std::string::npos) << params.error();
            }
            // The other decoder gets the nest beside "params" and ahead of it, so it has to read
            // through the nest before it reaches the record.
            EXPECT_EQ(app::decode_download_file_args(R"({"deep":)" + nest + R"(,"params":{"url":"u","filename":"f"}})")
                          .has_value(),
                      accepted);
        }
    }
}

// The page scripts' own compact form takes a one-pass path of its own; it must accept and reject
// exactly what the general reader does, with the same texts.
TEST(InvokeArgsTest, CompactBinaryFormDecodesLikeAnyOther) {
    const std::string prefix = "invalid args `params` for command `download_file_by_binary`: ";
    // The byte values sit where the number of digits changes: 9 and 10, 99 and 100, and the top
    // value 255. The third row puts escapes into the file name, and the last has blanks that the
    // compact form lacks, yet it must decode just the same.
    const std::pair<const char*, std::vector<std::uint8_t>> accepted[] = {
        {R"({"params":{"filename":"a.bin","binary":[]}})", {}},
        {R"({"params":{"filename":"a.bin","binary":[0,9,10,99,100,255]}})", {0, 9, 10, 99, 100, 255}},
        {R"({"params":{"filename":"caf\u00e9 \"x\".bin","binary":[7]}})", {7}},
        {R"({"params":{"filename":"a.bin","binary":[1, 2]}} )", {1, 2}},
    };
    for (const auto& [args, bytes] : accepted) {
        SCOPED_TRACE(args);
        const auto params = app::decode_binary_download_args(args);
        ASSERT_TRUE(params) << params.error();
        EXPECT_EQ(params->binary, bytes);
    }
    // In the raw literal the escapes are left for the JSON decoder, while in the expected string
    // the compiler resolves them. Equality therefore shows that the name was decoded and not
    // copied as written.
    EXPECT_EQ(
        app::decode_binary_download_args(R"({"params":{"filename":"caf\u00e9 \"x\".bin","binary":[]}})")->filename,
        "caf\u00e9 \"x\".bin");

    // 1000 has one digit more than any valid byte, and it must still be reported with its full
    // value rather than cut after three digits.
    const std::pair<const char*, std::string> rejected[] = {
        {R"({"params":{"filename":"a","binary":[1,256]}})", prefix + "invalid value: integer `256`, expected u8"},
        {R"({"params":{"filename":"a","binary":[1000]}})", prefix + "invalid value: integer `1000`, expected u8"},
        {R"({"params":{"filename":"a","binary":[-1]}})", prefix + "invalid value: integer `-1`, expected u8"},
        {R"({"params":{"filename":"a","binary":[2.5]}})", prefix + "invalid type: floating point `2.5`, expected u8"},
    };
    for (const auto& [args, error] : rejected) {
        SCOPED_TRACE(args);
        const auto params = app::decode_binary_download_args(args);
        ASSERT_FALSE(params);
        EXPECT_EQ(params.error(), error);
    }
    // These break JSON itself: a leading zero, a comma with no element after or before it, an
    // array that is never closed, a raw control character in a string, and a byte that is not
    // UTF-8. The last two use ordinary literals so that the raw bytes reach the decoder. Only the
    // refusal is checked here, not its text.
    for (const char* malformed :
         {R"({"params":{"filename":"a","binary":[01]}})", R"({"params":{"filename":"a","binary":[1,]}})",
          R"({"params":{"filename":"a","binary":[,1]}})", R"({"params":{"filename":"a","binary":[1}})",
          "{\"params\":{\"filename\":\"a\u0001\",\"binary\":[1]}}",
          "{\"params\":{\"filename\":\"\xff\",\"binary\":[1]}}"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(app::decode_binary_download_args(malformed));
    }
}

}  // namespace
