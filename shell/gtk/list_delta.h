#pragma once
// Sending a page a list it reloads as the edits that turn the copy it holds into the new one: the
// elements it has are named by their place in its copy, only the others travel. Pure text work,
// no GTK.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/reply_tag.h"

namespace qv::shell::gtk {

// The elements of a JSON array text as they stand in it, or nothing when `json_text` is not an
// array. Reads text one of our JSON writers produced; does not check it.
std::optional<std::vector<std::string_view>> array_elements(std::string_view json_text);

struct ElementHash {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const ElementHash&) const = default;
};
ElementHash element_hash(std::string_view element);

// One step of the edits: the held copy's elements [from, to), or new elements (their JSON texts
// joined by commas) when `added` is set.
struct ListEdit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::optional<std::string> added;
};

// The edits that make `now` (whose hashes are `now_hashes`) from the list whose hashes are
// `held`: runs of elements that stand in `held` in the same order are kept, every other element
// is added.
std::vector<ListEdit> list_edits(const std::vector<ElementHash>& held,
                                 const std::vector<std::string_view>& now,
                                 const std::vector<ElementHash>& now_hashes);

// {"ok":true,"tag":T,"from":K,"length":N,"edits":[{"keep":[a,b]},{"add":[...]}...]}: the reply
// tagged `tag` as edits of the value the page holds, tagged `from`; N is the new list's length.
std::string edits_reply(std::string_view tag, std::string_view from, std::size_t length,
                        const std::vector<ListEdit>& edits);

// {"ok":true,"tag":T,"kept":true}: the page holds the value tagged `tag`, which is still current.
std::string held_reply(std::string_view tag);

// What each page was last sent of each list it asked for with a tag, to answer its next call
// with edits. Safe to use from any thread.
class SentLists {
  public:
    // The reply to `command` from the page of window `label`, which holds the value tagged
    // `known` ("" for none), when the value now is `json_text` (see reply_tag):
    // {"ok":true,"tag":T,"kept":true} when T is `known`; edits of the page's copy (edits_reply)
    // when that is the list last sent to the page and the new elements are under half the text;
    // else the whole value, {"ok":true,"tag":T,"value":V}.
    std::string reply(std::string_view label, std::string_view command, std::string_view json_text,
                      std::string_view known);
    // Forgets what the page of `label` holds (a new page holds nothing).
    void forget(std::string_view label);

  private:
    // A list text's elements, as places in the text, and their hashes: made once for each text,
    // however many pages it goes to (any text with the same tag has the same elements).
    struct Split {
        std::string tag;
        bool is_array = false;
        std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset and size of each
        std::vector<ElementHash> hashes;
    };
    std::shared_ptr<const Split> split_of(const std::string& tag, std::string_view json_text);

    std::mutex mutex_;
    // For each page and command, the split of the list last sent.
    std::map<std::string, std::map<std::string, std::shared_ptr<const Split>, std::less<>>,
             std::less<>>
        sent_;
    // The splits of the last few texts sent: one press sends the prompts, tags and categories.
    static constexpr std::size_t kRecentSplits = 4;
    std::vector<std::shared_ptr<const Split>> recent_splits_;
};

}  // namespace qv::shell::gtk
