/*
 * Appends a text to a buffer as a quoted JSON string, and tells whether a text needs no change to
 * stand between the quotes. Both walk the text in runs: plain ASCII is passed in bulk, and the
 * byte that ends a run is either ASCII to be escaped or the start of a longer UTF-8 sequence. A
 * sequence length of 0 means invalid UTF-8, which makes the writer start over with the JSON
 * library and the test answer no.
 */
#include "base/json_string_writer.h"

#include <cstdint>
#include <cstring>

#include "base/json.h"
#include "base/unicode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {
namespace {

// The length of the run of printable ASCII other than the quote and the backslash at `at`.
std::size_t plain_ascii_run(const unsigned char* at, const unsigned char* end) {
    const unsigned char* p = at;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    // Each load reads 16 bytes, so this loop stops when fewer remain and the bytewise loop below
    // finishes the tail.
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes of 0x80 and above are negative as signed bytes, so they count as below 0x20 too.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmplt_epi8(chunk, _mm_add_epi8(below_space, _mm_set1_epi8(1))));
        // Bit 0 stands for the first byte of the chunk, so the trailing zeros count the plain
        // bytes before the first special one: a mask of binary 1000 adds 3 to the bytes already
        // passed.
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) return static_cast<std::size_t>(p - at) + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
    return static_cast<std::size_t>(p - at);
}

void append_escape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    // Marks where this string begins, so that starting over keeps whatever the buffer held before.
    const std::size_t start = out.size();
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* p = begin;
    out += '"';
    while (p < end) {
        const std::size_t run = plain_ascii_run(p, end);
        out.append(reinterpret_cast<const char*>(p), run);
        p += run;
        if (p == end) break;
        if (*p < 0x80) {
            append_escape(out, *p++);
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, static_cast<std::size_t>(p - begin));
        if (length == 0) {
            // Invalid UTF-8 is rare; the JSON writer's own replacement rules decide it.
            out.resize(start);
            // This writes its own quotes, which is why the rollback also removed the opening one.
            out += to_compact_json(Json(text));
            return;
        }
        out.append(reinterpret_cast<const char*>(p), length);
        p += length;
    }
    out += '"';
}

// True when append_json_string would add nothing but the two quotes: no quote, backslash, control
// character or invalid UTF-8. An empty text passes.
bool is_plain_json_text(std::string_view text) {
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = begin + text.size();
    const auto* p = begin;
    while (p < end) {
        p += plain_ascii_run(p, end);
        if (p == end) return true;
        if (*p < 0x80) return false;
        const std::size_t length = utf8_sequence_length(text, static_cast<std::size_t>(p - begin));
        if (length == 0) return false;
        p += length;
    }
    return true;
}

}  // namespace qv
