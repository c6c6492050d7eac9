#pragma once
// The replies of the library's list commands, each kept with the change stamp it was read at, so
// that a list asked for again while nothing has been written is answered without reading the
// library. Once every page that reads the lists has been handed a reply, its text is let go and
// only its tag stays: a page holding it is told so, and a page without it gets a fresh read. Used
// only while AppState's db lock is held, which guards it.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/db/database.h"

namespace qv {

enum class KeptList { Prompts, Tags, Categories };

struct KeptReply {
    // The reply's JSON text, shared with the replies made from it: a kept list is not copied.
    // Null once it has been let go.
    std::shared_ptr<std::string> text;
    std::size_t count = 0;  // the entries it lists
    std::string tag{};      // shell::reply_tag of the text
};

class KeptReplies {
  public:
    // The windows whose pages read the lists; none (the default) keeps every text.
    void set_readers(std::vector<std::string> labels);
    // The reply kept for `list` at `stamp`; a reply kept at another stamp is dropped.
    const KeptReply* find(KeptList list, const db::ChangeStamp& stamp);
    // Keeps `reply` (its text set) and tags it; returns the kept reply.
    const KeptReply& keep(KeptList list, const db::ChangeStamp& stamp, KeptReply reply);
    // The reply kept for `list` went to the page of `label`; the text is let go once every reader
    // has had it.
    void handed(KeptList list, const std::string& label);
    // The size of the last text kept for `list`, let go or not (0 before the first): what a fresh
    // read of it is likely to need.
    std::size_t last_bytes(KeptList list) const {
        return last_bytes_[static_cast<std::size_t>(list)];
    }

  private:
    struct Entry {
        db::ChangeStamp stamp;
        KeptReply reply;
        std::set<std::string, std::less<>> handed_to;
    };
    std::vector<std::string> readers_;
    std::array<std::optional<Entry>, 3> entries_;
    std::array<std::size_t, 3> last_bytes_{};
};

}  // namespace qv
