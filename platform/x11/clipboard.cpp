#include "platform/x11/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Reply = std::expected<std::string, ClipboardError>;

constexpr auto kReadLimit = 500ms;  // how long another owner may take to answer
// A caller's wait for the owner thread: only a safety net, as the thread bounds its own waits.
constexpr auto kCallLimit = 1500ms;
// Texts above this go in chunks of this size (INCR), which any client's request size allows.
constexpr std::size_t kIncrChunk = 64 * 1024;
constexpr auto kTransferIdle = 5s;   // a reader that stopped taking chunks is given up
constexpr auto kHandOverLimit = 1s;  // how long a clipboard manager may take to save our text

struct Request {
    enum class Kind { kRead, kWrite, kTake, kEmpty, kHandOver };
    Kind kind;
    std::string text;
    std::promise<Reply> done;
};

// A large text being handed to a reader chunk by chunk.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    std::size_t offset = 0;
    bool finished = false;  // the closing empty chunk was written
    Steady::time_point last;
};

// Our text being saved by the clipboard manager.
struct PendingHandOver {
    std::shared_ptr<Request> request;
    Steady::time_point deadline;
};

// Another owner's text being fetched.
struct PendingRead {
    std::shared_ptr<Request> request;
    Atom target;  // TARGETS first, then the text format chosen from its answer
    bool incremental = false;
    std::string data;
    Steady::time_point deadline;
    bool guessing = false;  // the owner listed no formats: UTF8_STRING, then STRING, are tried
    Atom type = None;       // the type the owner gave its data
};

std::string latin1_to_utf8(std::string_view bytes) {
    std::u32string chars;
    for (unsigned char c : bytes) chars.push_back(c);
    return encode_utf8(chars);
}

std::string utf8_to_latin1(std::string_view text) {
    std::string out;
    for (char32_t c : decode_utf8(text)) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return out;
}

std::string held_text(std::string text) {
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

class X11Clipboard final : public Clipboard {
  public:
    X11Clipboard(Display* display, int fixes_event_base, const char* selection,
                 std::unique_ptr<Clipboard> primary)
        : display_(display),
          fixes_event_base_(fixes_event_base),
          wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          client_bits_(
              ~static_cast<XID>(xcb_get_setup(XGetXCBConnection(display))->resource_id_mask)),
          primary_(std::move(primary)) {
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        selection_ = atom(selection);
        is_clipboard_ = selection_ == atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        timestamp_ = atom("TIMESTAMP");
        utf8_ = atom("UTF8_STRING");
        text_ = atom("TEXT");
        text_plain_ = atom("text/plain;charset=utf-8");
        incr_ = atom("INCR");
        read_property_ = atom("QV_CLIPBOARD_READ");
        time_property_ = atom("QV_CLIPBOARD_TIME");
        manager_ = atom("CLIPBOARD_MANAGER");
        save_targets_ = atom("SAVE_TARGETS");
        save_property_ = atom("QV_CLIPBOARD_SAVE");
        XFixesSelectSelectionInput(display_, window_, selection_,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XSync(display_, False);
        last_change_ = server_time();  // no later than any change the events will bring
        thread_ = std::thread([this] { run(); });
    }

    ~X11Clipboard() override {
        stop_ = true;
        wake();
        thread_.join();
        XCloseDisplay(display_);
        close(wake_fd_);
    }

    std::expected<std::string, ClipboardError> read_text() override {
        return call(Request::Kind::kRead, {}, ClipboardError::kOpenFailed);
    }

    std::expected<void, ClipboardError> write_text(std::string_view text) override {
        auto done = call(Request::Kind::kWrite, text, ClipboardError::kSetFailed);
        if (!done) return std::unexpected(done.error());
        return {};
    }

    std::expected<void, ClipboardError> take_text(std::string_view text) override {
        auto done = call(Request::Kind::kTake, text, ClipboardError::kSetFailed);
        if (!done) return std::unexpected(done.error());
        return {};
    }

    std::expected<void, ClipboardError> empty() override {
        auto done = call(Request::Kind::kEmpty, {}, ClipboardError::kEmptyFailed);
        if (!done) return std::unexpected(done.error());
        return {};
    }

    std::uint64_t change_count() override { return changes_.load(); }

    std::optional<ClipboardRequests> requests_of(NativeWindow window) override {
        if (window == 0) return ClipboardRequests{};
        std::lock_guard lock(requests_mutex_);
        const auto it = requests_.find(static_cast<XID>(window) & client_bits_);
        return it == requests_.end() ? ClipboardRequests{} : it->second;
    }

    Clipboard* primary_selection() override { return primary_.get(); }

    void keep_after_exit() override {
        (void)call(Request::Kind::kHandOver, {}, ClipboardError::kOpenFailed);
    }

  private:
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    void wake() {
        const std::uint64_t one = 1;
        (void)!write(wake_fd_, &one, sizeof one);
    }

    Reply call(Request::Kind kind, std::string_view text, ClipboardError late) {
        auto request = std::make_shared<Request>(Request{kind, std::string(text), {}});
        auto reply = request->done.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(request);
        }
        wake();
        if (reply.wait_for(kCallLimit) != std::future_status::ready) return std::unexpected(late);
        return reply.get();
    }

    // The owner thread: serves the selection, carries out the calls, keeps the count.
    void run() {
        const int x_fd = ConnectionNumber(display_);
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            while (!pending_read_ && !pending_hand_over_ && start_next_request()) {
            }
            check_deadlines();
            XFlush(display_);
            if (XPending(display_) > 0) continue;
            pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            poll(fds, 2,
                 pending_read_ || pending_hand_over_ ? 10
                 : transfers_.empty()                ? 1000
                                                     : 100);
            std::uint64_t drained = 0;
            (void)!read(wake_fd_, &drained, sizeof drained);
        }
        std::lock_guard lock(mutex_);
        for (auto& request : queue_)
            request->done.set_value(std::unexpected(ClipboardError::kOpenFailed));
        if (pending_read_) {
            pending_read_->request->done.set_value(std::unexpected(ClipboardError::kOpenFailed));
        }
        if (pending_hand_over_) pending_hand_over_->request->done.set_value(std::string());
    }

    bool start_next_request() {
        std::shared_ptr<Request> request;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            request = queue_.front();
            queue_.pop_front();
        }
        switch (request->kind) {
            case Request::Kind::kWrite:
            case Request::Kind::kTake:
                request->done.set_value(take_ownership(held_text(std::move(request->text)),
                                                       request->kind == Request::Kind::kTake));
                break;
            case Request::Kind::kEmpty:
                request->done.set_value(release_ownership());
                break;
            case Request::Kind::kRead:
                start_read(std::move(request));
                break;
            case Request::Kind::kHandOver:
                start_hand_over(std::move(request));
                break;
        }
        return true;
    }

    // The server's time now, from the PropertyNotify of an empty append to our own window; it is
    // queued by the time XSync returns.
    Time server_time() {
        XChangeProperty(display_, window_, time_property_, XA_STRING, 8, PropModeAppend, nullptr,
                        0);
        XSync(display_, False);
        XEvent event;
        while (XCheckTypedWindowEvent(display_, window_, PropertyNotify, &event)) {
            if (event.xproperty.atom == time_property_) return event.xproperty.time;
            handle(event);
        }
        return CurrentTime;
    }

    // Our changes of the owner carry the time of the last change seen when the caller last read
    // or wrote: the server ignores such a change when another program has copied since, which
    // keeps a copy made between a caller's read and its write (that copy is the later one). A
    // fresh time would silently replace it.
    Time change_time() {
        if (seen_change_ == CurrentTime) seen_change_ = server_time();
        return seen_change_;
    }

    // Sets the owner to `wanted` (our window or None). A change the server ignored because
    // another program copied since is superseded: that copy stays. With `now`, the change
    // carries the server's time now and replaces any copy.
    enum class OwnerChange { kMade, kSuperseded, kFailed };
    OwnerChange change_owner(Window wanted, bool now = false) {
        Time time = now ? server_time() : change_time();
        XSetSelectionOwner(display_, selection_, wanted, time);
        if (XGetSelectionOwner(display_, selection_) != wanted) {
            drain_events();
            if (!now && last_change_ != time &&
                XGetSelectionOwner(display_, selection_) != wanted) {
                seen_change_ = last_change_;
                return OwnerChange::kSuperseded;
            }
            // Nothing newer seen (the server's own time moved, as when an owner quit), or a copy
            // that came between our time and our change: as now.
            time = server_time();
            XSetSelectionOwner(display_, selection_, wanted, time);
            if (XGetSelectionOwner(display_, selection_) != wanted) return OwnerChange::kFailed;
        }
        change_made_ = time;
        seen_change_ = time;
        return OwnerChange::kMade;
    }

    Reply take_ownership(std::string text, bool replacing) {
        const auto change = change_owner(window_, replacing);
        if (change != OwnerChange::kMade) {
            owned_.reset();
            if (change == OwnerChange::kSuperseded) return std::string();
            return std::unexpected(ClipboardError::kSetFailed);
        }
        owned_ = std::move(text);
        own_time_ = change_made_;
        {
            std::lock_guard lock(requests_mutex_);
            requests_.clear();
        }
        ++changes_;
        drain_events();  // counts any change that came before ours
        return std::string();
    }

    Reply release_ownership() {
        owned_.reset();
        const auto change = change_owner(None);
        if (change == OwnerChange::kSuperseded) return std::string();
        if (change == OwnerChange::kFailed) return std::unexpected(ClipboardError::kEmptyFailed);
        emptied_time_ = change_made_;
        ++changes_;
        drain_events();
        return std::string();
    }

    void drain_events() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle(event);
        }
    }

    // Asks the clipboard manager, when one runs, to save the text we serve (SAVE_TARGETS with the
    // text targets listed); it then fetches the text from us while we go on serving.
    void start_hand_over(std::shared_ptr<Request> request) {
        if (!is_clipboard_ || !owned_ || XGetSelectionOwner(display_, manager_) == None) {
            request->done.set_value(std::string());
            return;
        }
        const Atom saved[] = {utf8_, text_plain_, XA_STRING};
        XChangeProperty(display_, window_, save_property_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(saved), std::size(saved));
        XConvertSelection(display_, manager_, save_targets_, save_property_, window_, own_time_);
        XFlush(display_);
        pending_hand_over_ = PendingHandOver{std::move(request), Steady::now() + kHandOverLimit};
    }

    void finish_hand_over() {
        pending_hand_over_->request->done.set_value(std::string());
        pending_hand_over_.reset();
    }

    void start_read(std::shared_ptr<Request> request) {
        const Window owner = XGetSelectionOwner(display_, selection_);
        seen_change_ = last_change_;
        if (owner == None) {
            request->done.set_value(std::unexpected(ClipboardError::kNoText));
            return;
        }
        if (owner == window_ && owned_) {
            request->done.set_value(*owned_);
            return;
        }
        pending_read_ =
            PendingRead{std::move(request), targets_, false, {}, Steady::now() + kReadLimit};
        convert(targets_);
    }

    void convert(Atom target) {
        XDeleteProperty(display_, window_, read_property_);
        XConvertSelection(display_, selection_, target, read_property_, window_, CurrentTime);
        XFlush(display_);
    }

    void finish_read(Reply reply) {
        seen_change_ = last_change_;  // what the owner answered is at least this recent
        pending_read_->request->done.set_value(std::move(reply));
        pending_read_.reset();
    }

    void finish_read_with_data() {
        if (!is_text_type(pending_read_->type)) {
            return finish_read(std::unexpected(ClipboardError::kNoText));
        }
        const bool latin1 = pending_read_->type == XA_STRING;
        std::string text = latin1 ? latin1_to_utf8(pending_read_->data)
                                  : encode_utf8(decode_utf8(pending_read_->data));
        finish_read(held_text(std::move(text)));
    }

    // Takes our read property (and deletes it, which asks an incremental owner for more).
    std::optional<std::pair<Atom, std::string>> take_read_property() {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(display_, window_, read_property_, 0, 0x1fffffff, True,
                               AnyPropertyType, &type, &format, &items, &after, &data);
        std::optional<std::pair<Atom, std::string>> value;
        if (status == Success && type != None) {
            const std::size_t bytes = items * (format == 32 ? sizeof(long) : format / 8);
            value.emplace(type, std::string(reinterpret_cast<char*>(data), data ? bytes : 0));
        }
        if (data) XFree(data);
        return value;
    }

    void on_selection_notify(const XSelectionEvent& event) {
        if (pending_hand_over_ && event.requestor == window_ && event.selection == manager_) {
            return finish_hand_over();
        }
        if (!pending_read_ || event.requestor != window_ || event.selection != selection_) return;
        if (pending_read_->target == targets_) return on_targets(event.property != None);
        if (event.property == None) {
            if (pending_read_->guessing && pending_read_->target == utf8_) {
                pending_read_->target = XA_STRING;
                convert(XA_STRING);
            } else {
                finish_read(std::unexpected(ClipboardError::kNoText));
            }
            return;
        }
        const auto property = take_read_property();
        if (!property) return finish_read(std::unexpected(ClipboardError::kNoText));
        if (property->first == incr_) {
            pending_read_->incremental = true;
            return;
        }
        pending_read_->type = property->first;
        pending_read_->data = property->second;
        finish_read_with_data();
    }

    bool is_text_type(Atom type) const {
        return type == utf8_ || type == XA_STRING || type == text_plain_ || type == text_;
    }

    // The owner's list of formats: the best text format it offers is fetched, or there is no
    // text (an image owner hands its bytes to any request, so nothing is asked blindly). An
    // owner that lists nothing is asked for the text formats in turn.
    void on_targets(bool answered) {
        std::optional<std::pair<Atom, std::string>> property;
        if (answered) property = take_read_property();
        if (!property || property->first != XA_ATOM) {
            pending_read_->guessing = true;
            pending_read_->target = utf8_;
            return convert(utf8_);
        }
        std::vector<Atom> offered(property->second.size() / sizeof(long));
        for (std::size_t i = 0; i < offered.size(); ++i) {
            long value = 0;
            std::memcpy(&value, property->second.data() + i * sizeof(long), sizeof(long));
            offered[i] = static_cast<Atom>(value);
        }
        for (Atom wanted : {utf8_, text_plain_, XA_STRING, text_}) {
            if (std::ranges::find(offered, wanted) == offered.end()) continue;
            pending_read_->target = wanted;
            return convert(wanted);
        }
        finish_read(std::unexpected(ClipboardError::kNoText));
    }

    void on_property_notify(const XPropertyEvent& event) {
        if (event.window == window_) {
            if (pending_read_ && pending_read_->incremental && event.atom == read_property_ &&
                event.state == PropertyNewValue) {
                const auto chunk = take_read_property();
                if (!chunk) return finish_read(std::unexpected(ClipboardError::kLockFailed));
                if (pending_read_->type == None) pending_read_->type = chunk->first;
                if (chunk->second.empty()) return finish_read_with_data();
                pending_read_->data += chunk->second;
            }
            return;
        }
        if (event.state != PropertyDelete) return;
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != event.window || it->property != event.atom) continue;
            if (it->finished || !send_chunk(*it)) {
                stop_transfer(it);
            }
            return;
        }
    }

    // Writes the transfer's next chunk (the empty one after the last); false when the reader is
    // gone.
    bool send_chunk(Transfer& transfer) {
        const std::size_t n = std::min(kIncrChunk, transfer.data.size() - transfer.offset);
        X11ErrorTrap trap(display_);
        XChangeProperty(
            display_, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.offset),
            static_cast<int>(n));
        transfer.offset += n;
        transfer.finished = n == 0;
        transfer.last = Steady::now();
        return !trap.failed();
    }

    void stop_transfer(std::vector<Transfer>::iterator it) {
        const Window requestor = it->requestor;
        transfers_.erase(it);
        for (const auto& other : transfers_) {
            if (other.requestor == requestor) return;
        }
        X11ErrorTrap trap(display_);
        XSelectInput(display_, requestor, NoEventMask);
    }

    // Puts `data` of `type` in the reader's property, in chunks when it is large; false when the
    // reader is gone.
    bool put_text(Window requestor, Atom property, Atom type, std::string data) {
        X11ErrorTrap trap(display_);
        if (data.size() <= kIncrChunk) {
            XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size()));
            return !trap.failed();
        }
        XSelectInput(display_, requestor, PropertyChangeMask);
        const long size = static_cast<long>(data.size());
        XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        if (trap.failed()) return false;
        transfers_.push_back({requestor, property, type, std::move(data), 0, false, Steady::now()});
        return true;
    }

    void on_selection_request(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display_;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        const Atom property = request.property == None ? request.target : request.property;
        const bool serving = request.selection == selection_ && owned_ &&
                             (request.time == CurrentTime || request.time >= own_time_);
        if (serving && property != None) {
            bool put = false;
            if (request.target == targets_) {
                const Atom targets[] = {targets_, timestamp_, utf8_, text_plain_, text_, XA_STRING};
                X11ErrorTrap trap(display_);
                XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets),
                                std::size(targets));
                put = !trap.failed();
            } else if (request.target == timestamp_) {
                const long time = static_cast<long>(own_time_);
                X11ErrorTrap trap(display_);
                XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(&time), 1);
                put = !trap.failed();
            } else if (request.target == utf8_ || request.target == text_ ||
                       request.target == text_plain_) {
                put = put_text(request.requestor, property,
                               request.target == text_ ? utf8_ : request.target, *owned_);
            } else if (request.target == XA_STRING) {
                put = put_text(request.requestor, property, XA_STRING, utf8_to_latin1(*owned_));
            }
            if (put) reply.property = property;
        }
        {
            X11ErrorTrap trap(display_);
            XSendEvent(display_, request.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent*>(&reply));
        }
        // Counted once the server has passed the answer on (the trap's end waits for it), so that
        // keys sent on seeing the count reach the requestor after the answer. A window's client
        // is the one that made it: the server gives each client a range of ids of its own.
        if (!serving || property == None || request.requestor == window_) return;
        std::lock_guard lock(requests_mutex_);
        ClipboardRequests& asked = requests_[request.requestor & client_bits_];
        if (request.target == targets_) ++asked.formats;
        if (is_text_type(request.target)) ++asked.text;
    }

    void on_owner_change(const XFixesSelectionNotifyEvent& event) {
        if (event.selection != selection_) return;
        last_change_ = event.selection_timestamp;
        // Our own changes were counted when they were made.
        if (event.subtype == XFixesSetSelectionOwnerNotify) {
            if (event.owner == window_) return;
            if (event.owner == None && event.selection_timestamp == emptied_time_) return;
        }
        ++changes_;
    }

    void handle(XEvent& event) {
        if (event.type == fixes_event_base_ + XFixesSelectionNotify) {
            on_owner_change(reinterpret_cast<XFixesSelectionNotifyEvent&>(event));
            return;
        }
        switch (event.type) {
            case SelectionRequest:
                on_selection_request(event.xselectionrequest);
                break;
            case SelectionNotify:
                on_selection_notify(event.xselection);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == selection_) owned_.reset();
                break;
            case PropertyNotify:
                on_property_notify(event.xproperty);
                break;
            default:
                break;
        }
    }

    void check_deadlines() {
        const auto now = Steady::now();
        if (pending_hand_over_ && now >= pending_hand_over_->deadline) finish_hand_over();
        if (pending_read_ && now >= pending_read_->deadline) {
            const bool partial = pending_read_->incremental;
            finish_read(std::unexpected(partial ? ClipboardError::kLockFailed
                                                : ClipboardError::kOpenFailed));
        }
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            if (now - it->last > kTransferIdle) {
                stop_transfer(it);
                it = transfers_.begin();
            } else {
                ++it;
            }
        }
    }

    Display* display_;
    int fixes_event_base_;
    int wake_fd_;
    Window window_ = None;
    Atom selection_, targets_, timestamp_, utf8_, text_, text_plain_, incr_, read_property_,
        time_property_, manager_, save_targets_, save_property_;

    std::mutex mutex_;  // guards queue_
    std::deque<std::shared_ptr<Request>> queue_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> changes_{0};
    XID client_bits_;            // the bits of a resource id that name the client that made it
    std::mutex requests_mutex_;  // guards requests_
    // Other programs' requests of the text owned last, by the client id of the requesting window.
    std::map<XID, ClipboardRequests> requests_;
    bool is_clipboard_ = false;
    std::unique_ptr<Clipboard> primary_;  // CLIPBOARD's only

    // Owner thread only.
    std::optional<std::string> owned_;
    Time own_time_ = CurrentTime;
    Time emptied_time_ = CurrentTime;
    Time last_change_ = CurrentTime;  // the selection's last change we have seen, anyone's
    Time seen_change_ = CurrentTime;  // last_change_ when a call last read or wrote
    Time change_made_ = CurrentTime;  // the time of our last change that took
    std::optional<PendingRead> pending_read_;
    std::optional<PendingHandOver> pending_hand_over_;
    std::vector<Transfer> transfers_;
    std::thread thread_;
};

std::expected<std::unique_ptr<X11Clipboard>, std::string> open_selection(
    const char* display_name, const char* selection, std::unique_ptr<Clipboard> primary) {
    auto opened = open_x_display(display_name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Display* display = *opened;
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        XCloseDisplay(display);
        return std::unexpected("The X server lacks the XFIXES extension");
    }
    return std::make_unique<X11Clipboard>(display, event_base, selection, std::move(primary));
}

}  // namespace

std::expected<std::unique_ptr<Clipboard>, std::string> open_x11_clipboard(
    const char* display_name) {
    auto primary = open_selection(display_name, "PRIMARY", nullptr);
    if (!primary) return std::unexpected(std::move(primary.error()));
    auto clipboard = open_selection(display_name, "CLIPBOARD", std::move(*primary));
    if (!clipboard) return std::unexpected(std::move(clipboard.error()));
    return std::unique_ptr<Clipboard>(std::move(*clipboard));
}

}  // namespace qv::platform
