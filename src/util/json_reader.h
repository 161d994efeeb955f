// Reading JSON records with simdjson On Demand from tables of their fields, each error with the byte it points at.
#pragma once

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace util::json {

namespace od = simdjson::ondemand;

// A reading failure: what is wrong, and the byte offset in the text where it was found.
struct ReadError {
    std::string reason;
    std::size_t offset = 0;
};
using Status = std::expected<void, ReadError>;

// One JSON text being read. Owns the padded copy simdjson needs, so offsets into it are offsets into
// the caller's text. simdjson finds many faults only when a value is reached, and then reports them
// one token late; the reader keeps track of where each step began so every error lands on its byte.
class Reader {
public:
    explicit Reader(std::string_view text);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the single root value with `read`, then requires nothing but white space after it.
    // A scalar root is an invalid type against `expected`.
    template <class Read>
    Status read_root(Read&& read, std::string_view expected);

    // Visits every member of an object as (key, key offset, value); each value must be consumed.
    template <class Visit>
    Status for_each_field(od::object& object, Visit&& visit);
    // Visits every element of an array; each element must be consumed.
    template <class Visit>
    Status for_each_element(od::array& array, Visit&& visit);

    // Consumes any value, checking it fully: simdjson would otherwise skip a malformed one unseen.
    // Containers nested deeper than max_skip_depth are refused ("recursion limit exceeded"):
    // each level is a frame of the native stack, and the text comes from the page.
    Status skip(od::value& value);
    static constexpr std::size_t max_skip_depth = 128;

    std::size_t offset_of(od::value& value);
    std::size_t bytes_after(std::size_t offset) const;
    // Offset of the closing brace or bracket of the container just consumed.
    std::size_t closing_offset();

    // "invalid type: <what the value is>, expected <expected>" at the value.
    ReadError invalid_type(od::value& value, std::string_view expected);
    // A simdjson failure while reading the value or token at `offset`.
    ReadError failure(simdjson::error_code error, std::size_t offset);

private:
    std::size_t next_token_offset();
    Status root_failure();
    Status root_failure_scalar(std::string_view expected);
    ReadError step_failure(simdjson::error_code error, std::size_t offset, char close, bool first);

    std::string_view text_;
    simdjson::padded_string padded_;
    od::parser parser_;
    od::document document_;
    simdjson::error_code start_error_ = simdjson::SUCCESS;
    std::size_t skip_depth_ = 0;  // containers that skip() is inside of
};

// One field of a record: its key and how its value is read into the record. Tables of fields are
// written with field<&Record::member, reader>("key"), one row a key.
template <class Record>
struct Field {
    std::string_view name;
    Status (*read)(Reader&, od::value&, Record&);
};

// The record type of a data member pointer, and what a reader reads into.
template <class Member>
struct member_traits;
template <class Record, class T>
struct member_traits<T Record::*> {
    using record = Record;
    using type = T;
};
template <auto Member>
using record_of = typename member_traits<decltype(Member)>::record;
template <auto Member>
using member_of = typename member_traits<decltype(Member)>::type;

template <class Read>
struct reader_traits;
template <class T>
struct reader_traits<Status (*)(Reader&, od::value&, T&)> {
    using target = T;
};
template <auto Read>
using read_target = typename reader_traits<decltype(Read)>::target;

// The row for `name`: its value goes into `Member` through `Read`, the reader of the member's type
// (read_string and its siblings below, or one a record's file writes for a record of its own).
template <auto Member, auto Read>
constexpr Field<record_of<Member>> field(std::string_view name);

// What a record in array form says when it has too many elements: the records of documents name their
// exact length; command arguments say "fewer elements in array", as their callers have always seen.
enum class TooLong { exact_length, fewer_elements };

// Reads a record from an object (keys exact, unknown keys skipped, each field once, the first missing
// field in declaration order named) or from an array of its field values in declaration order.
// `name` is the record's description, e.g. "struct WindowConfig".
template <class Record, std::size_t N>
Status read_record(Reader& reader, od::value& value, Record& record, std::string_view name,
                   const std::array<Field<Record>, N>& fields, TooLong too_long);

// What null stands for in an object of optional fields: in a settings document a member set to
// null keeps its default, as if it were absent; elsewhere null is a value for the field's reader.
enum class Null { absent, value };

// Reads an object of optional fields: a field that is absent keeps what the record holds, unknown
// keys are skipped, and a repeated key is read again, so that the last one counts as in any map.
// `expected` describes the object when the value is not one, e.g. "a map".
template <class Record, std::size_t N>
Status read_object(Reader& reader, od::value& value, Record& record, std::string_view expected,
                   const std::array<Field<Record>, N>& fields, Null null);

Status read_string(Reader& reader, od::value& value, std::string& out);
Status read_bool(Reader& reader, od::value& value, bool& out);
Status read_f64(Reader& reader, od::value& value, double& out);
// An array of integers 0 to 255, decoded without allocating per element.
Status read_bytes(Reader& reader, od::value& value, std::vector<std::uint8_t>& out);
// An array whose every element `Read` reads; what `out` held before is replaced.
template <auto Read>
Status read_array(Reader& reader, od::value& value, std::vector<read_target<Read>>& out);
// A value for an optional member, which then holds one: a repeated key starts it afresh.
template <auto Read>
Status read_optional(Reader& reader, od::value& value, std::optional<read_target<Read>>& out);

// ---------------------------------------------------------------------------------------------

template <class Read>
Status Reader::read_root(Read&& read, std::string_view expected) {
    if (start_error_ != simdjson::SUCCESS) return root_failure();
    od::value root;
    if (const auto error = document_.get_value().get(root); error != simdjson::SUCCESS) {
        if (error != simdjson::SCALAR_DOCUMENT_AS_VALUE) return root_failure();
        return root_failure_scalar(expected);
    }
    if (auto status = read(root); !status) return status;
    if (const std::size_t trailing = next_token_offset(); trailing < text_.size())
        return std::unexpected(ReadError{"trailing characters", trailing});
    return {};
}

template <class Visit>
Status Reader::for_each_field(od::object& object, Visit&& visit) {
    std::size_t step = next_token_offset();
    bool first = true;
    od::object_iterator it, end;
    if (const auto error = object.begin().get(it); error != simdjson::SUCCESS)
        return std::unexpected(failure(error, step));
    if (const auto error = object.end().get(end); error != simdjson::SUCCESS)
        return std::unexpected(failure(error, step));
    for (; it != end; ++it, first = false) {
        od::field field;
        if (const auto error = (*it).get(field); error != simdjson::SUCCESS)
            return std::unexpected(step_failure(error, step, '}', first));
        const std::size_t key_offset = static_cast<std::size_t>(field.key().raw() - padded_.data()) - 1;
        std::string_view key;
        if (const auto error = field.unescaped_key().get(key); error != simdjson::SUCCESS)
            return std::unexpected(failure(error, key_offset));
        if (auto status = visit(key, key_offset, field.value()); !status) return status;
        step = next_token_offset();
    }
    return {};
}

template <class Visit>
Status Reader::for_each_element(od::array& array, Visit&& visit) {
    std::size_t step = next_token_offset();
    bool first = true;
    od::array_iterator it, end;
    if (const auto error = array.begin().get(it); error != simdjson::SUCCESS)
        return std::unexpected(failure(error, step));
    if (const auto error = array.end().get(end); error != simdjson::SUCCESS)
        return std::unexpected(failure(error, step));
    for (; it != end; ++it, first = false) {
        od::value element;
        if (const auto error = (*it).get(element); error != simdjson::SUCCESS)
            return std::unexpected(step_failure(error, step, ']', first));
        // simdjson takes "[1,]" as an element that starts with the bracket.
        if (!first && padded_.data()[offset_of(element)] == ']')
            return std::unexpected(ReadError{"trailing comma", offset_of(element)});
        if (auto status = visit(element); !status) return status;
        step = next_token_offset();
    }
    return {};
}

template <auto Member, auto Read>
Status read_member(Reader& reader, od::value& value, record_of<Member>& record) {
    return Read(reader, value, record.*Member);
}

template <auto Member, auto Read>
constexpr Field<record_of<Member>> field(std::string_view name) {
    static_assert(std::is_same_v<read_target<Read>, member_of<Member>>,
                  "the reader reads another type than the member");
    return {name, read_member<Member, Read>};
}

template <class Record, std::size_t N>
Status read_record(Reader& reader, od::value& value, Record& record, std::string_view name,
                   const std::array<Field<Record>, N>& fields, TooLong too_long) {
    const std::size_t start = reader.offset_of(value);
    od::json_type type;
    if (const auto error = value.type().get(type); error != simdjson::SUCCESS)
        return std::unexpected(reader.failure(error, start));

    if (type == od::json_type::object) {
        od::object object;
        if (const auto error = value.get_object().get(object); error != simdjson::SUCCESS)
            return std::unexpected(reader.failure(error, start));
        std::array<bool, N> seen{};
        auto status = reader.for_each_field(
            object, [&](std::string_view key, std::size_t key_offset, od::value& field_value) -> Status {
                for (std::size_t i = 0; i < N; ++i) {
                    if (fields[i].name != key) continue;
                    if (seen[i])
                        return std::unexpected(ReadError{"duplicate field `" + std::string(key) + "`", key_offset});
                    seen[i] = true;
                    return fields[i].read(reader, field_value, record);
                }
                return reader.skip(field_value);
            });
        if (!status) return status;
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i])
                return std::unexpected(
                    ReadError{"missing field `" + std::string(fields[i].name) + "`", reader.closing_offset()});
        }
        return {};
    }

    if (type == od::json_type::array) {
        od::array array;
        if (const auto error = value.get_array().get(array); error != simdjson::SUCCESS)
            return std::unexpected(reader.failure(error, start));
        std::size_t count = 0;
        std::size_t first_extra = 0;
        auto status = reader.for_each_element(array, [&](od::value& element) -> Status {
            const std::size_t index = count++;
            if (index < N) return fields[index].read(reader, element, record);
            if (index == N) first_extra = reader.offset_of(element);
            return reader.skip(element);
        });
        if (!status) return status;
        const std::string length = "invalid length " + std::to_string(count) + ", expected ";
        const std::string exact = std::string(name) + " with " + std::to_string(N) + " elements";
        if (count < N) return std::unexpected(ReadError{length + exact, reader.closing_offset()});
        if (count > N) {
            return std::unexpected(ReadError{
                length + (too_long == TooLong::exact_length ? exact : "fewer elements in array"), first_extra});
        }
        return {};
    }

    return std::unexpected(reader.invalid_type(value, name));
}

template <class Record, std::size_t N>
Status read_object(Reader& reader, od::value& value, Record& record, std::string_view expected,
                   const std::array<Field<Record>, N>& fields, Null null) {
    od::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return std::unexpected(reader.invalid_type(value, expected));
    return reader.for_each_field(object, [&](std::string_view key, std::size_t, od::value& member) -> Status {
        for (const auto& known : fields) {
            if (known.name != key) continue;
            bool is_null = false;
            if (null == Null::absent && member.is_null().get(is_null) == simdjson::SUCCESS && is_null) return {};
            return known.read(reader, member, record);
        }
        return reader.skip(member);
    });
}

template <auto Read>
Status read_array(Reader& reader, od::value& value, std::vector<read_target<Read>>& out) {
    od::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS)
        return std::unexpected(reader.invalid_type(value, "a sequence"));
    out.clear();
    return reader.for_each_element(array,
                                   [&](od::value& element) { return Read(reader, element, out.emplace_back()); });
}

template <auto Read>
Status read_optional(Reader& reader, od::value& value, std::optional<read_target<Read>>& out) {
    return Read(reader, value, out.emplace());
}

}  // namespace util::json
