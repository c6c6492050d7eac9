// The stored hotkey reader: nlohmann's parser walks the text and hands each token to the reader
// below, which applies the hotkey's field rules as the tokens arrive. Positions come from counting
// the bytes the parser takes from the text.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/readers.h"
#include "app/records/record_shape.h"
#include "base/json_reader.h"

namespace qv {
namespace {

using records_detail::RecordShape;

struct ReadCount {
    std::size_t taken = 0;  // bytes handed to the parser
    bool saw_end = false;   // the parser has looked past the last byte
};

// An input iterator over the text that counts what the parser takes. The parser compares it with
// the end before taking each byte, which is how the look past the end is noticed.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, ReadCount* count) : at_(at), count_(count) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++count_->taken;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const {
        const bool same = at_ == other.at_;
        if (same) count_->saw_end = true;
        return same;
    }

  private:
    const char* at_;
    ReadCount* count_;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The last byte before `offset` that is not a blank, or 0.
char last_non_blank_before(std::string_view text, std::size_t offset) {
    for (std::size_t i = std::min(offset, text.size()); i > 0; --i) {
        if (!is_blank(text[i - 1])) return text[i - 1];
    }
    return '\0';
}

bool has(std::string_view what, std::string_view part) {
    return what.find(part) != std::string_view::npos;
}

// The cause for a malformed string token, or none.
std::optional<std::string> string_cause(std::string_view what) {
    if (has(what, "missing closing quote")) return "EOF while parsing a string";
    if (has(what, "control character")) {
        return "control character (\\u0000-\\u001F) found while parsing a string";
    }
    if (has(what, "must be followed by 4 hex digits") || has(what, "after backslash")) {
        return "invalid escape";
    }
    if (has(what, "surrogate U+D800..U+DBFF")) return "lone leading surrogate in hex escape";
    if (has(what, "surrogate") || has(what, "UTF-8")) return "invalid unicode code point";
    return std::nullopt;
}

// Whether the bad literal that ends at `position` (the parser's count, one past the byte it
// refused, or past the end) began like true, false or null.
bool literal_began_as_word(std::string_view text, std::size_t position) {
    if (position == 0) return false;
    const std::size_t refused = position > text.size() ? text.size() : position - 1;
    std::size_t start = refused;
    while (start > 0 && text[start - 1] >= 'a' && text[start - 1] <= 'z') --start;
    const char first = start < text.size() ? text[start] : '\0';
    return start < refused && (first == 't' || first == 'f' || first == 'n');
}

// The cause of malformed JSON text, from what the parser reported and where it stopped. The
// parser's message quotes the refused token, which is the user's text: only the parts before and
// after that quote are looked at.
std::string syntax_cause(std::string_view what, const std::string& last_token, int id,
                         std::string_view text, std::size_t position,
                         std::optional<bool> inside_array) {
    if (id == 406) return "number out of range";
    static constexpr std::string_view kQuote = "; last read: '";
    const std::size_t quote = what.find(kQuote);
    const bool bad_token = quote != std::string_view::npos;  // the lexer refused the token itself
    const std::string_view refusal = bad_token ? what.substr(0, quote) : what;
    const std::string_view expected =
        bad_token
            ? what.substr(std::min(what.size(), quote + kQuote.size() + last_token.size() + 1))
            : what;

    if (has(refusal, "unexpected end of input")) {
        const char before = last_non_blank_before(text, text.size());
        if (!inside_array || before == ':' || before == ',') return "EOF while parsing a value";
        return *inside_array ? "EOF while parsing a list" : "EOF while parsing an object";
    }
    const std::size_t end = std::min(position, text.size());
    const char last_taken = end > 0 ? text[end - 1] : '\0';
    const auto bad_string = bad_token ? string_cause(refusal) : std::nullopt;
    if (has(expected, "; expected ':'")) return "expected `:`";
    if (has(expected, "; expected '}'")) return "expected `,` or `}`";
    if (has(expected, "; expected ']'")) return "expected `,` or `]`";
    if (has(expected, "; expected string literal")) {
        if (bad_string) return *bad_string;
        return !bad_token && last_taken == '}' ? "trailing comma" : "key must be a string";
    }
    if (bad_string) return *bad_string;
    if (bad_token && has(refusal, "invalid number")) return "invalid number";
    if (bad_token && has(refusal, "invalid literal") && literal_began_as_word(text, position)) {
        return "expected ident";
    }
    if (!bad_token && last_taken == ']' && last_non_blank_before(text, end - 1) == ',') {
        return "trailing comma";
    }
    return "expected value";
}

// Receives the parser's tokens (nlohmann's SAX interface) and reads them into a HotkeySpec.
class StoredHotkeyReader {
  public:
    StoredHotkeyReader(std::string_view text, const ReadCount& count)
        : text_(text),
          count_(count),
          shape_(records_detail::hotkey_shape(spec_)),
          seen_(shape_.fields.size(), false) {}
    StoredHotkeyReader(const StoredHotkeyReader&) = delete;
    StoredHotkeyReader& operator=(const StoredHotkeyReader&) = delete;

    const HotkeySpec& spec() const { return spec_; }
    // The cause and the byte offset where reading stopped, when it failed.
    const std::optional<std::pair<std::string, std::size_t>>& failure() const { return failure_; }

    bool null() { return scalar(Json(nullptr), after_token()); }
    bool boolean(bool value) { return scalar(Json(value), after_token()); }
    bool number_integer(Json::number_integer_t value) {
        return scalar(Json(value), after_number());
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return scalar(Json(value), after_number());
    }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        return scalar(Json(value), after_number());
    }
    bool string(Json::string_t& value) { return scalar(Json(value), after_token()); }
    bool binary(Json::binary_t&) { return true; }  // JSON text has no binary values

    bool start_object(std::size_t) { return start(false); }
    bool start_array(std::size_t) { return start(true); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(Json::string_t& name) {
        if (open_.size() != 1) return true;
        pending_ = records_detail::field_index(shape_, name);
        if (!pending_) return true;
        if (seen_[*pending_]) return fail(duplicate_field_text(name), after_token());
        seen_[*pending_] = true;
        return true;
    }

    bool parse_error(std::size_t position, const std::string& last_token,
                     const Json::exception& error) {
        if (done_at_) {
            // Whatever follows the value: reported just past its first byte.
            std::size_t at = *done_at_;
            while (at < text_.size() && is_blank(text_[at])) ++at;
            return fail("trailing characters", at + 1);
        }
        std::optional<bool> inside_array;
        if (!open_.empty()) inside_array = open_.back();
        return fail(syntax_cause(error.what(), last_token, error.id, text_, position, inside_array),
                    position);
    }

  private:
    // Just past the token the parser has delivered. A number is only known to have ended once
    // the byte after it was taken, unless the text ended there.
    std::size_t after_token() const { return count_.taken; }
    std::size_t after_number() const { return count_.saw_end ? count_.taken : count_.taken - 1; }

    bool fail(std::string cause, std::size_t offset) {
        failure_.emplace(std::move(cause), std::min(offset, text_.size()));
        return false;
    }

    // The field that the next value directly inside the record fills, if any.
    std::optional<std::size_t> take_field() {
        if (!open_.front()) return std::exchange(pending_, std::nullopt);
        const std::size_t index = elements_++;
        if (index < shape_.fields.size()) return index;
        return std::nullopt;
    }

    bool scalar(const Json& value, std::size_t end_offset) {
        if (open_.empty())
            return fail(records_detail::not_a_record_text(value, shape_), end_offset);
        if (open_.size() == 1) {
            if (auto index = take_field()) {
                if (auto cause = shape_.fields[*index].read(value)) {
                    return fail(std::move(*cause), end_offset);
                }
            }
        }
        return true;
    }

    bool start(bool array) {
        if (open_.size() == 1) {
            // A list or map where the record wants a field value. No hotkey field takes one, so
            // the rule refuses it; reported where the value begins.
            if (auto index = take_field()) {
                const Json found = array ? Json::array() : Json::object();
                if (auto cause = shape_.fields[*index].read(found)) {
                    return fail(std::move(*cause), after_token() - 1);
                }
            }
        }
        open_.push_back(array);
        return true;
    }

    bool end() {
        const bool array = open_.back();
        open_.pop_back();
        if (!open_.empty()) return true;
        done_at_ = after_token();
        const auto cause = array ? records_detail::check_array_length(shape_, elements_)
                                 : records_detail::check_missing(shape_, seen_);
        if (cause) return fail(*cause, after_token());
        return true;
    }

    std::string_view text_;
    const ReadCount& count_;
    HotkeySpec spec_;
    RecordShape shape_;
    std::vector<bool> seen_;
    std::vector<bool> open_;  // the containers being read, outermost first; true for an array
    std::optional<std::size_t> pending_;  // the field named by the last key of the record
    std::size_t elements_ = 0;            // elements of a positional record so far
    std::optional<std::size_t> done_at_;  // where the record's closing bracket ended
    std::optional<std::pair<std::string, std::size_t>> failure_;
};

std::string position_text(std::string_view text, std::size_t offset) {
    const std::string_view read = text.substr(0, offset);
    const auto line = 1 + std::count(read.begin(), read.end(), '\n');
    const std::size_t line_start = read.rfind('\n');
    const std::size_t column =
        line_start == std::string_view::npos ? offset : offset - line_start - 1;
    return fmt::format(" at line {} column {}", line, column);
}

}  // namespace

std::expected<HotkeySpec, std::string> read_stored_hotkey(std::string_view text) {
    // The parser would skip a byte-order mark; a stored value never has one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected("expected value" + position_text(text, 1));
    ReadCount count;
    StoredHotkeyReader reader(text, count);
    const char* begin = text.data();
    Json::sax_parse(CountingIterator(begin, &count), CountingIterator(begin + text.size(), &count),
                    &reader, Json::input_format_t::json, /*strict=*/true,
                    /*ignore_comments=*/false);
    if (const auto& failure = reader.failure()) {
        return std::unexpected(failure->first + position_text(text, failure->second));
    }
    return reader.spec();
}

}  // namespace qv
