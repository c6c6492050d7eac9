#pragma once
// Catches the X errors of one display's requests while alive. Xlib's error handler is
// process-wide, so traps run one at a time, and errors of any other display (the toolkit's) go on
// to the handler that was installed before.
#include <X11/Xlib.h>

#include <mutex>

namespace qv::platform {

class X11ErrorTrap {
  public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has answered every request sent so far; true when one of them
    // failed since the trap was set.
    bool failed();
    // Like failed(), with the error code of the first failed request (BadAccess, ...), or 0.
    unsigned char first_error();

  private:
    std::unique_lock<std::mutex> lock_;
    Display* display_;
    XErrorHandler previous_;
};

// A trap around requests that wait for their reply (property, tree and attribute queries). Xlib
// hands a request's error to the handler before the request returns, so this trap adds no round
// trip of its own; the plain trap's three syncs would triple the requests' cost on a busy server.
// Errors of requests sent before the trap are dropped, not counted. Wrap only requests with a
// reply: the error of one without a reply may arrive after the trap is gone.
class X11ReplyTrap {
  public:
    explicit X11ReplyTrap(Display* display);
    ~X11ReplyTrap();
    X11ReplyTrap(const X11ReplyTrap&) = delete;
    X11ReplyTrap& operator=(const X11ReplyTrap&) = delete;

    // Whether a request sent since the trap was set failed.
    bool failed() const;

  private:
    std::unique_lock<std::mutex> lock_;
    XErrorHandler previous_;
};

}  // namespace qv::platform
