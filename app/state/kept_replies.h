#pragma once
// The replies of the library's list commands, each kept with the change stamp it was read at, so
// that a list asked for again while nothing has been written is answered without reading the
// library. Used only while AppState's db lock is held, which guards it.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/db/database.h"

namespace qv {

enum class KeptList { Prompts, Tags, Categories };

struct KeptReply {
    // The reply's JSON text, shared with the replies made from it: a kept list is not copied.
    std::shared_ptr<std::string> text;
    std::size_t count = 0;  // the entries it lists
};

class KeptReplies {
  public:
    // The reply kept for `list` at `stamp`; a reply kept at another stamp is dropped.
    const KeptReply* find(KeptList list, const db::ChangeStamp& stamp);
    void keep(KeptList list, const db::ChangeStamp& stamp, KeptReply reply);

  private:
    struct Entry {
        db::ChangeStamp stamp;
        KeptReply reply;
    };
    std::array<std::optional<Entry>, 3> entries_;
};

}  // namespace qv
