#include "base/json_reader.h"

#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <optional>

namespace qv {
namespace {

using Object = Json::object_t;

// Builds the value from the parser's events as the parser's own builder does, and notes the
// faults on the way. Each open object remembers which of its members is being filled, so that the
// names leading to a fault can be told without keeping a copy of every key.
class Builder {
  public:
    explicit Builder(Json& root) : root_(root) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const std::string& written) {
        // An integer the parser could not hold comes here as a float; a written fraction or
        // exponent makes a float of its own accord.
        if (written.find_first_of(".eE") == std::string::npos) {
            note(JsonFault::Kind::WideInteger, written, /*inside=*/false);
        }
        return value(v);
    }
    bool string(std::string& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t) {
        open_.push_back({place(Json::value_t::object), 0, {}});
        return true;
    }
    bool key(std::string& name) {
        auto& members = *open_.back().container->get_ptr<Object*>();
        auto [at, added] = members.emplace(std::move(name), Json());
        if (!added) {
            // The first value stays; the repeated member's value is read into a spare.
            note(JsonFault::Kind::RepeatedKey, at->first, /*inside=*/true);
            slot_ = spares_.emplace_back(std::make_unique<Json>()).get();
            open_.back().repeated = at->first;
            return true;
        }
        open_.back().filling = static_cast<std::size_t>(at - members.begin());
        open_.back().repeated.reset();
        slot_ = &at->second;
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back({place(Json::value_t::array), 0, {}});
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        std::string what = error.what();
        // Drop the library's "[json.exception.KIND.N] " tag.
        if (const auto end = what.find("] "); what.starts_with("[json.") && end != what.npos) {
            what.erase(0, end + 2);
        }
        error_ = std::move(what);
        return false;
    }

    std::vector<JsonFault> faults;
    std::optional<std::string> error_;

  private:
    struct Open {
        Json* container;
        std::size_t filling;                  // the index of an object's member being read
        std::optional<std::string> repeated;  // or the key of a repeated one, read into a spare
    };

    template <typename Value>
    bool value(Value&& v) {
        place(std::forward<Value>(v));
        return true;
    }

    // Puts a value where the text has it and returns where it went.
    template <typename Value>
    Json* place(Value&& v) {
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(v));
            return &root_;
        }
        Json& container = *open_.back().container;
        if (container.is_array()) {
            auto& elements = *container.get_ptr<Json::array_t*>();
            elements.emplace_back(std::forward<Value>(v));
            return &elements.back();
        }
        *slot_ = Json(std::forward<Value>(v));
        return slot_;
    }

    // The names of the members enclosing the value being read; for a repeated key, `inside`
    // names the repeated key (already in `written`) in place of the object's member being filled.
    void note(JsonFault::Kind kind, const std::string& written, bool inside) {
        JsonFault fault{.kind = kind, .written = written, .members = {}, .depth = open_.size()};
        for (std::size_t level = 0; level < open_.size(); ++level) {
            const Open& open = open_[level];
            if (!open.container->is_object()) continue;
            const bool last = level + 1 == open_.size();
            if (last && inside) {
                fault.members.push_back(written);
                continue;
            }
            fault.members.push_back(open.repeated
                                        ? *open.repeated
                                        : (open.container->get_ptr<const Object*>()->begin() +
                                           static_cast<std::ptrdiff_t>(open.filling))
                                              ->first);
        }
        faults.push_back(std::move(fault));
    }

    Json& root_;
    std::vector<Open> open_;
    Json* slot_ = nullptr;
    std::vector<std::unique_ptr<Json>> spares_;  // kept to the end: one may still be open
};

// Line and column (both from 1, the column counted in bytes) of `offset` in `text`.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

}  // namespace

std::string duplicate_field_text(std::string_view name) {
    return fmt::format("duplicate field `{}`", name);
}

std::string JsonFault::cause() const {
    if (kind == Kind::RepeatedKey) return duplicate_field_text(written);
    if (members.empty()) {
        return fmt::format("invalid value: integer `{}`, expected a 64-bit integer", written);
    }
    return fmt::format("invalid value: integer `{}` in field `{}`, expected a 64-bit integer",
                       written, members.back());
}

std::expected<JsonReading, std::string> read_json_text(std::string_view text) {
    // The parser ends the text at a NUL byte and would read what comes before it as the whole.
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        const auto [line, column] = line_and_column(
            text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
        return std::unexpected(
            fmt::format("parse error at line {}, column {}: NUL byte", line, column));
    }
    JsonReading reading;
    Builder builder(reading.value);
    Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.error_) return std::unexpected(std::move(*builder.error_));
    reading.faults = std::move(builder.faults);
    return reading;
}

std::optional<std::string_view> member_holding(const Json& root, std::string_view object_key,
                                               const JsonFault& fault) {
    if (fault.members.size() < 2 || fault.members[0] != object_key || !root.is_object()) {
        return std::nullopt;
    }
    const auto it = root.find(object_key);
    if (it == root.end() || !it->is_object()) return std::nullopt;
    return fault.members[1];
}

}  // namespace qv
