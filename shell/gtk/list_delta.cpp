/*
 * Cuts a JSON array text into its elements, hashes them and compares the hashes with those of the
 * list last sent to the same page for the same command. SentLists::reply picks the shortest answer
 * that fits: the tag alone, edits, or the whole value. The splits are shared between the record of
 * sent lists and a short list of recent ones, both guarded by one mutex. Splitting and hashing run
 * outside the lock.
 */
#include "shell/gtk/list_delta.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <unordered_map>

#include "base/json_string_scanner.h"

namespace qv::shell::gtk {
namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The low half is enough to choose a bucket; the map's equality still compares both halves.
struct HashOf {
    std::size_t operator()(const ElementHash& hash) const { return hash.low; }
};

}  // namespace

std::optional<std::vector<std::string_view>> array_elements(std::string_view json_text) {
    std::size_t at = 0;
    while (at < json_text.size() && is_space(json_text[at])) ++at;
    if (at == json_text.size() || json_text[at] != '[') return std::nullopt;
    std::vector<std::string_view> elements;
    // Counts only brackets opened inside the outer array, so at depth 0 a comma parts two elements
    // and a closing bracket ends the list.
    std::size_t depth = 0;
    std::size_t start = at + 1;
    for (std::size_t i = at + 1; i < json_text.size(); ++i) {
        const char c = json_text[i];
        if (c == '"') {
            // Goes past the whole string, so that brackets and commas in it are not counted.
            i = json_string_end(json_text, i);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if ((c == ',' || c == ']') && depth == 0) {
            std::string_view element = json_text.substr(start, i - start);
            while (!element.empty() && is_space(element.front())) element.remove_prefix(1);
            while (!element.empty() && is_space(element.back())) element.remove_suffix(1);
            // In "[]" the piece before the bracket is empty and is left out, which gives an empty
            // list rather than nothing.
            if (!element.empty() || c == ',') elements.push_back(element);
            if (c == ']') return elements;
            start = i + 1;
        }
    }
    // The text ended before the outer array was closed.
    return std::nullopt;
}

// Equal hashes count as equal elements; the old texts are not kept, so there is nothing else to
// compare.
ElementHash element_hash(std::string_view element) {
    const XXH128_hash_t hash = XXH3_128bits(element.data(), element.size());
    return {.low = hash.low64, .high = hash.high64};
}

// With held A,B,C and now A,X,Y,C the edits are keep [0,1), add "X,Y", keep [2,3). Runs may also
// go backwards: now C,A,B gives keep [2,3), keep [0,2).
std::vector<ListEdit> list_edits(const std::vector<ElementHash>& held,
                                 const std::vector<std::string_view>& now,
                                 const std::vector<ElementHash>& now_hashes) {
    std::unordered_map<ElementHash, std::size_t, HashOf> place;
    place.reserve(held.size());
    // Filled from the end, so that of equal elements the first place wins.
    for (std::size_t i = held.size(); i-- > 0;) place[held[i]] = i;
    std::vector<ListEdit> edits;
    for (std::size_t n = 0; n < now.size(); ++n) {
        const std::string_view element = now[n];
        const ElementHash& hash = now_hashes[n];
        ListEdit* last = edits.empty() ? nullptr : &edits.back();
        // Tried before the map, so that repeated elements continue a run: for held A,B,A and the
        // same list now, the last A extends [0,2) to [0,3), where the map would send it back to
        // place 0.
        if (last && !last->added && last->to < held.size() && held[last->to] == hash) {
            ++last->to;
            continue;
        }
        if (auto found = place.find(hash); found != place.end()) {
            edits.push_back({.from = found->second, .to = found->second + 1, .added = {}});
            continue;
        }
        if (!last || !last->added) {
            edits.push_back({.added = std::string()});
            // The push may have moved the vector's storage, so the pointer is taken again.
            last = &edits.back();
        } else {
            *last->added += ',';
        }
        last->added->append(element);
    }
    return edits;
}

std::string edits_reply(std::string_view tag, std::string_view from, std::size_t length,
                        const std::vector<ListEdit>& edits) {
    std::string reply = fmt::format(R"({{"ok":true,"tag":"{}","from":"{}","length":{},"edits":[)",
                                    tag, from, length);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i > 0) reply += ',';
        if (edits[i].added) {
            reply += R"({"add":[)";
            reply += *edits[i].added;
            reply += "]}";
        } else {
            reply += fmt::format(R"({{"keep":[{},{}]}})", edits[i].from, edits[i].to);
        }
    }
    reply += "]}";
    return reply;
}

std::string held_reply(std::string_view tag) {
    return fmt::format(R"({{"ok":true,"tag":"{}","kept":true}})", tag);
}

std::shared_ptr<const SentLists::Split> SentLists::split_of(const std::string& tag,
                                                            std::string_view json_text) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& split : recent_splits_) {
            if (split->tag == tag) return split;
        }
    }
    auto split = std::make_shared<Split>();
    split->tag = tag;
    if (auto elements = array_elements(json_text)) {
        split->is_array = true;
        split->spans.reserve(elements->size());
        split->hashes.reserve(elements->size());
        for (std::string_view element : *elements) {
            // Offsets rather than views, since the split outlives the text it was made from.
            split->spans.emplace_back(static_cast<std::size_t>(element.data() - json_text.data()),
                                      element.size());
            split->hashes.push_back(element_hash(element));
        }
    }
    std::lock_guard lock(mutex_);
    // New splits go in at the front, so the last is the oldest. One dropped here lives on while a
    // page's record still points to it.
    if (recent_splits_.size() == kRecentSplits) recent_splits_.pop_back();
    recent_splits_.insert(recent_splits_.begin(), split);
    return split;
}

std::string SentLists::reply(std::string_view label, std::string_view command,
                             std::string_view json_text, std::string_view known) {
    const std::string tag = reply_tag(json_text);
    if (tag == known) return held_reply(tag);
    const std::string head = fmt::format(R"({{"ok":true,"tag":"{}",)", tag);
    const std::shared_ptr<const Split> split = split_of(tag, json_text);
    std::optional<std::string> edited;
    {
        std::lock_guard lock(mutex_);
        auto& page = sent_[std::string(label)];
        auto sent = page.find(command);
        // Edits name places in the page's copy, so they are made only when the recorded split
        // carries the very tag the page says it holds.
        if (split->is_array && sent != page.end() && !known.empty() && sent->second->tag == known) {
            std::vector<std::string_view> elements;
            elements.reserve(split->spans.size());
            for (const auto& [offset, size] : split->spans) {
                elements.push_back(json_text.substr(offset, size));
            }
            auto edits = list_edits(sent->second->hashes, elements, split->hashes);
            std::size_t added = 0;
            for (const auto& edit : edits) added += edit.added ? edit.added->size() : 0;
            // Counts the added text only, not the keep entries: for a text of 1000 bytes, 499
            // added go as edits and 500 bring the whole value.
            if (added < json_text.size() / 2) {
                edited = edits_reply(tag, known, elements.size(), edits);
            }
        }
        // Done after the edits, which still need the old split, and whichever form the reply
        // takes, since the page holds the new value either way.
        if (split->is_array) {
            page.insert_or_assign(std::string(command), split);
        } else if (sent != page.end()) {
            page.erase(sent);
        }
    }
    if (edited) return std::move(*edited);
    constexpr std::string_view kValue = "\"value\":";
    std::string reply;
    reply.reserve(head.size() + kValue.size() + json_text.size() + 1);
    reply += head;
    reply += kValue;
    reply += json_text;
    reply += '}';
    return reply;
}

// Without a record, the page's next call gets no edits.
void SentLists::forget(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto page = sent_.find(label); page != sent_.end()) sent_.erase(page);
}

}  // namespace qv::shell::gtk
