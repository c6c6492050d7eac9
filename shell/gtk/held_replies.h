#pragma once
// Long replies handed to a page as bytes rather than as a script string: the shell keeps the text
// under a one-time name and answers the call with the name, and the page's bridge fetches the text
// through the page scheme and parses it there. A script string of a long reply would stay in the
// shell's script engine, and the page's copy of it in the page's, until each engine collects. Main
// thread only; no GTK.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::gtk {

// Replies at least this long are held by default; shorter ones travel in the call's reply. The
// page scheme moves a reply several times slower than the call's reply does (the engine reads it
// in small pieces), so only replies whose lingering script strings would cost tens of megabytes
// in each engine are held.
inline constexpr std::size_t kHeldReplyMinBytes = 16 * 1024 * 1024;
// Where the page scheme serves a held reply: this path followed by its name.
inline constexpr std::string_view kHeldReplyPath = "/.reply/";
// A reply never fetched is dropped after this.
inline constexpr std::chrono::seconds kHeldReplyLifetime{30};

// The call's reply that names a held text, for the bridge script to fetch.
std::string held_reply_notice(std::string_view name);

class HeldReplies {
  public:
    using Clock = std::chrono::steady_clock;

    // Keeps `text` for the page `owner` (its view) and returns its name: 128 random bits in hex.
    std::string hold(const void* owner, std::string text, Clock::time_point now = Clock::now());
    // The text held under `name`, given once and only to `owner`; nothing for an unknown, taken or
    // expired name. Asked for by another page, the text stays for its owner.
    std::optional<std::string> take(const void* owner, std::string_view name,
                                    Clock::time_point now = Clock::now());
    // Drops what `owner` never fetched: its page was replaced or its window closed.
    void forget(const void* owner);
    // Drops the texts held longer than kHeldReplyLifetime; says whether any are left.
    bool drop_expired(Clock::time_point now = Clock::now());

  private:
    struct Held {
        const void* owner;
        std::string text;
        Clock::time_point since;
    };
    std::map<std::string, Held, std::less<>> held_;
};

}  // namespace qv::shell::gtk
