// Strict reading of JSON records with simdjson On Demand: positions, checked skipping, scalar fields.
#include "util/json_reader.h"

#include "util/json.h"
#include "util/utf8.h"

namespace util::json {
namespace {

// Reads a JSON text value by value and ties each failure to a byte offset in it. The constructor
// copies the text with padding and starts the parser; the readers and skip then consume values
// through the Reader, using its for_each_ methods to step through containers. Where an error code
// alone does not place the fault, the helpers here scan the original text for the offending byte.
// Parser and document share one forward-moving position, so values are taken in document order,
// and offsets needed for an error are often saved before a read moves on.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns text.size() when only white space is left, so callers compare the result with the size
// before indexing.
std::size_t skip_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// The offset just past the string literal that starts at `at`, or the end of the text.
std::size_t skip_string(std::string_view text, std::size_t at) {
    // The first step passes the opening quote. A backslash takes the next byte with it, so an
    // escaped quote does not end the string: for `"a\"b"` at 0 the result is 6. Should a backslash
    // be the last byte, `at` runs past the end and the final return still gives the size.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return text.size();
}

// The first control character inside a string literal.
std::size_t first_raw_control(std::string_view text) {
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        // Outside a string a newline or tab is ordinary white space, so control characters count
        // only between quotes.
        if (!in_string) {
            in_string = c == '"';
        } else if (c == '\\') {
            ++at;
        } else if (c == '"') {
            in_string = false;
        } else if (c < 0x20) {
            return at;
        }
    }
    return text.size();
}

std::string reason_of(simdjson::error_code error) {
    switch (error) {
        case simdjson::NUMBER_ERROR:
            return "invalid number";
        case simdjson::NUMBER_OUT_OF_RANGE:
            return "number out of range";
        case simdjson::T_ATOM_ERROR:
        case simdjson::F_ATOM_ERROR:
        case simdjson::N_ATOM_ERROR:
            return "invalid literal";
        case simdjson::STRING_ERROR:
            return "invalid escape in string";
        case simdjson::UTF8_ERROR:
            return "invalid UTF-8";
        case simdjson::UNCLOSED_STRING:
            return "EOF while parsing a string";
        case simdjson::UNESCAPED_CHARS:
            return "control character (\\u0000-\\u001F) found while parsing a string";
        case simdjson::EMPTY:
            return "EOF while parsing a value";
        case simdjson::DEPTH_ERROR:
            return "recursion limit exceeded";
        case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
            return "EOF while parsing a value";
        case simdjson::TAPE_ERROR:
            return "expected value";
        default:
            // Codes without a wording of their own keep simdjson's message.
            return simdjson::error_message(error);
    }
}

// What a value is, in the words of the reading errors; reading it may itself fail.
template <class Value>
std::expected<std::string, simdjson::error_code> describe(Value& value) {
    od::json_type type;
    // type() judges by the first character only, so `trux` passes as a boolean here. The scalar
    // cases below therefore read the whole value and can still fail; objects and arrays are named
    // without being entered.
    if (const auto error = value.type().get(type); error != simdjson::SUCCESS) return std::unexpected(error);
    switch (type) {
        case od::json_type::object:
            return "map";
        case od::json_type::array:
            return "sequence";
        case od::json_type::null: {
            bool is_null = false;
            // A token that starts with `n` but is not `null` may show up as an error or as false;
            // both become the invalid literal error.
            if (const auto error = value.is_null().get(is_null); error != simdjson::SUCCESS || !is_null)
                return std::unexpected(simdjson::N_ATOM_ERROR);
            return "null";
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (const auto error = value.get_bool().get(flag); error != simdjson::SUCCESS) {
                // The first character already said boolean, so a type mismatch here can only mean
                // a misspelt literal. It is reported as such, not as a wrong type.
                return std::unexpected(error == simdjson::INCORRECT_TYPE ? simdjson::T_ATOM_ERROR : error);
            }
            return describe_bool(flag);
        }
        case od::json_type::string: {
            std::string_view text;
            if (const auto error = value.get_string().get(text); error != simdjson::SUCCESS)
                return std::unexpected(error);
            return describe_string(text);
        }
        case od::json_type::number: {
            // Read with the typed getters: in simdjson 3.0.1 get_number() leaves the value unconsumed.
            od::number_type number_type = od::number_type::floating_point_number;
            // When the kind of number cannot be told, the float path decides: get_double either
            // reads it or supplies the error to report.
            if (value.get_number_type().get(number_type) != simdjson::SUCCESS)
                number_type = od::number_type::floating_point_number;
            if (number_type == od::number_type::signed_integer) {
                std::int64_t number = 0;
                // A failed integer read is not final; control falls through to the read as a
                // double.
                if (value.get_int64().get(number) == simdjson::SUCCESS) return describe_integer(number);
            } else if (number_type == od::number_type::unsigned_integer) {
                std::uint64_t number = 0;
                if (value.get_uint64().get(number) == simdjson::SUCCESS) return describe_unsigned(number);
            }
            // A fraction, an exponent, or an integer beyond 64 bits (still a JSON number): a float.
            double number = 0;
            if (const auto error = value.get_double().get(number); error != simdjson::SUCCESS)
                return std::unexpected(error);
            return describe_float(number);
        }
    }
    return std::unexpected(simdjson::TAPE_ERROR);
}

}  // namespace

// text_ is only a view, so the caller's text must outlive the Reader. A constructor has no status
// to return, so the parser's error waits in start_error_ until read_root reports it.
Reader::Reader(std::string_view text) : text_(text), padded_(text.data(), text.size()) {
    start_error_ = parser_.iterate(padded_).get(document_);
}

std::size_t Reader::next_token_offset() {
    const char* location = nullptr;
    // At the end of the document there is no current token and the call fails. The text size then
    // stands for "nothing left", which read_root relies on to tell trailing characters from a
    // complete read.
    if (document_.current_location().get(location) != simdjson::SUCCESS) return text_.size();
    return static_cast<std::size_t>(location - padded_.data());
}

// The comparison keeps the unsigned subtraction from wrapping when the offset is at or past the
// end.
std::size_t Reader::bytes_after(std::size_t offset) const { return offset < text_.size() ? text_.size() - offset : 0; }

std::size_t Reader::offset_of(od::value& value) {
    // The raw token marks where the value starts and looking at it does not advance the parser, so
    // this works before the value is read.
    return static_cast<std::size_t>(value.raw_json_token().data() - padded_.data());
}

std::size_t Reader::closing_offset() {
    // Works backwards from the token after the container, so it must be called before anything
    // further is read. In `[{} , 2]`, once the object is consumed the next token is the comma at
    // 4; stepping back over the space at 3 leaves the brace at 2.
    std::size_t at = next_token_offset();
    while (at > 0 && is_space(text_[at - 1])) --at;
    return at > 0 ? at - 1 : 0;
}

ReadError Reader::failure(simdjson::error_code error, std::size_t offset) {
    return ReadError{reason_of(error), offset};
}

// simdjson reports a broken separator only after moving past it; look at the separators from where
// the step began to name the byte that is wrong.
ReadError Reader::step_failure(simdjson::error_code error, std::size_t offset, char close, bool first) {
    const std::string what = close == '}' ? "an object" : "a list";
    std::size_t at = skip_space(text_, offset);
    // Before the first member there is no separator to check. Later, `offset` is where one should
    // stand: in `[1 2]` the step after 1 begins at 3, and the `2` there gives "expected `,` or
    // `]`" at 3.
    if (!first) {
        if (at >= text_.size()) return ReadError{"EOF while parsing " + what, text_.size()};
        if (text_[at] != ',' && text_[at] != close)
            return ReadError{std::string("expected `,` or `") + close + "`", at};
        at = skip_space(text_, at + 1);
    }
    if (at >= text_.size()) return ReadError{"EOF while parsing " + what, text_.size()};
    // In `{"a":1,}` the comma is at 6 and the brace after it at 7, which is the offset reported.
    if (text_[at] == close && !first) return ReadError{"trailing comma", at};
    if (close == '}') {
        if (text_[at] != '"') return ReadError{"key must be a string", at};
        // Jumps over the whole key to the place of the colon. In `{"a" 1}` the key ends before 4
        // and the next non-space byte is the `1` at 5, so the error points there.
        at = skip_space(text_, skip_string(text_, at));
        if (at >= text_.size()) return ReadError{"EOF while parsing an object", text_.size()};
        if (text_[at] != ':') return ReadError{"expected `:`", at};
    }
    // The separators are in order, so simdjson's own reason stands, placed at the byte the scan
    // reached.
    return failure(error, at);
}

Status Reader::root_failure() {
    // read_root also comes here when parsing started well but the root value could not be taken;
    // start_error_ is then SUCCESS and TAPE_ERROR, "expected value", stands in. Errors from the
    // start of parsing carry no position, so each case works one out from text_.
    switch (start_error_ != simdjson::SUCCESS ? start_error_ : simdjson::TAPE_ERROR) {
        case simdjson::UTF8_ERROR:
            return std::unexpected(failure(simdjson::UTF8_ERROR, first_invalid_utf8(text_)));
        case simdjson::UNESCAPED_CHARS:
            return std::unexpected(failure(simdjson::UNESCAPED_CHARS, first_raw_control(text_)));
        case simdjson::UNCLOSED_STRING:
            // An unclosed string runs to the end of the text, so the error is placed there.
            return std::unexpected(failure(simdjson::UNCLOSED_STRING, text_.size()));
        case simdjson::EMPTY:
            return std::unexpected(failure(simdjson::EMPTY, text_.size()));
        default:
            return std::unexpected(
                failure(start_error_ != simdjson::SUCCESS ? start_error_ : simdjson::TAPE_ERROR, skip_space(text_, 0)));
    }
}

Status Reader::root_failure_scalar(std::string_view expected) {
    const std::size_t at = skip_space(text_, 0);
    // simdjson does not hand out a scalar root as a value, so the document itself is described;
    // this is why describe is a template. For `  42` the error is "invalid type: integer `42`" at
    // offset 2.
    auto description = describe(document_);
    if (!description) return std::unexpected(failure(description.error(), at));
    return std::unexpected(ReadError{"invalid type: " + *description + ", expected " + std::string(expected), at});
}

ReadError Reader::invalid_type(od::value& value, std::string_view expected) {
    const std::size_t at = offset_of(value);
    auto description = describe(value);
    // A value that is itself malformed is reported for that fault, ahead of the type mismatch.
    if (!description) return failure(description.error(), at);
    return ReadError{"invalid type: " + *description + ", expected " + std::string(expected), at};
}

Status Reader::skip(od::value& value) {
    const std::size_t at = offset_of(value);
    od::json_type type;
    if (const auto error = value.type().get(type); error != simdjson::SUCCESS)
        return std::unexpected(failure(error, at));
    if (type == od::json_type::object || type == od::json_type::array) {
        // Tested before counting: 128 nested containers are accepted and the 129th is refused.
        // This return comes before `leave` exists, so the refused container is neither added nor
        // taken off.
        if (skip_depth_ == max_skip_depth) return std::unexpected(ReadError{"recursion limit exceeded", at});
        ++skip_depth_;
    }
    // Takes the level off again on every way out, errors included, so the count follows nesting
    // and not the number of containers: `[[],[]]` reaches 2, not 3.
    struct Leave {
        std::size_t& depth;
        bool entered;
        ~Leave() {
            if (entered) --depth;
        }
    } leave{skip_depth_, type == od::json_type::object || type == od::json_type::array};
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (const auto error = value.get_object().get(object); error != simdjson::SUCCESS)
                return std::unexpected(failure(error, at));
            // Keys are ignored, but each member goes back through skip, so a fault at any depth
            // ends the walk with its own offset.
            return for_each_field(object,
                                  [this](std::string_view, std::size_t, od::value& member) { return skip(member); });
        }
        case od::json_type::array: {
            od::array array;
            if (const auto error = value.get_array().get(array); error != simdjson::SUCCESS)
                return std::unexpected(failure(error, at));
            return for_each_element(array, [this](od::value& element) { return skip(element); });
        }
        default:
            // Reading a scalar checks its syntax and moves past it.
            if (auto description = describe(value); !description)
                return std::unexpected(failure(description.error(), at));
            return {};
    }
}

Status read_string(Reader& reader, od::value& value, std::string& out) {
    std::string_view text;
    switch (const auto error = value.get_string().get(text)) {
        case simdjson::SUCCESS:
            // Copied, since the view points into the parser's string buffer and `out` may outlive
            // the Reader.
            out.assign(text);
            return {};
        case simdjson::INCORRECT_TYPE:
            // A type mismatch leaves the value unread, which lets invalid_type read it again to
            // describe it.
            return std::unexpected(reader.invalid_type(value, "a string"));
        default:
            return std::unexpected(reader.failure(error, reader.offset_of(value)));
    }
}

Status read_bool(Reader& reader, od::value& value, bool& out) {
    switch (const auto error = value.get_bool().get(out)) {
        case simdjson::SUCCESS:
            return {};
        case simdjson::INCORRECT_TYPE:
            // A misspelt literal such as `trux` also arrives here; describe recognises it, and the
            // error becomes "invalid literal".
            return std::unexpected(reader.invalid_type(value, "a boolean"));
        default:
            return std::unexpected(reader.failure(error, reader.offset_of(value)));
    }
}

Status read_f64(Reader& reader, od::value& value, double& out) {
    // Integers are accepted too: `3` is read as 3.0.
    switch (const auto error = value.get_double().get(out)) {
        case simdjson::SUCCESS:
            return {};
        case simdjson::INCORRECT_TYPE:
            return std::unexpected(reader.invalid_type(value, "f64"));
        default:
            return std::unexpected(reader.failure(error, reader.offset_of(value)));
    }
}

Status read_bytes(Reader& reader, od::value& value, std::vector<std::uint8_t>& out) {
    od::array array;
    switch (const auto error = value.get_array().get(array)) {
        case simdjson::SUCCESS:
            break;
        case simdjson::INCORRECT_TYPE:
            return std::unexpected(reader.invalid_type(value, "a sequence"));
        default:
            return std::unexpected(reader.failure(error, reader.offset_of(value)));
    }
    // Every element takes at least two bytes of text ("0,"), so half the rest of the text bounds the
    // count. Counting first would cost a second pass; the pages reserved beyond the end are never touched.
    out.clear();
    // For `[1,2,3]` as the whole text, 7 bytes remain from the bracket, so 7 / 2 + 1 = 4 places
    // are reserved for 3 numbers.
    out.reserve(reader.bytes_after(reader.offset_of(value)) / 2 + 1);
    // Bytes go into `out` as they are read, so after an error it holds those before the bad
    // element.
    return reader.for_each_element(array, [&](od::value& element) -> Status {
        std::uint64_t number = 0;
        // A failed typed read leaves the element unconsumed, so the signed read and then
        // invalid_type can try the same element in turn.
        if (element.get_uint64().get(number) == simdjson::SUCCESS) {
            if (number <= 255) {
                out.push_back(static_cast<std::uint8_t>(number));
                return {};
            }
            return std::unexpected(
                ReadError{"invalid value: " + describe_unsigned(number) + ", expected u8", reader.offset_of(element)});
        }
        std::int64_t negative = 0;
        // Catches negatives: `-1` gives "invalid value: integer `-1`, expected u8", the same form
        // that 300 gets above.
        if (element.get_int64().get(negative) == simdjson::SUCCESS) {
            return std::unexpected(
                ReadError{"invalid value: " + describe_integer(negative) + ", expected u8", reader.offset_of(element)});
        }
        // What remains is no 64-bit integer, such as `1.5`, a string or a nested array, and is
        // reported as a wrong type instead of a wrong value.
        return std::unexpected(reader.invalid_type(element, "u8"));
    });
}

}  // namespace util::json
