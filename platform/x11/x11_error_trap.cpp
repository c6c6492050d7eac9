#include "platform/x11/x11_error_trap.h"

#include <atomic>

namespace qv::platform {
namespace {

std::mutex g_trap_mutex;
std::atomic<Display*> g_trapped_display{nullptr};
std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::atomic<bool> g_error_seen{false};
std::atomic<unsigned char> g_first_error{0};
// Errors of requests numbered below this are not the trap's (set by the reply trap only).
std::atomic<unsigned long> g_first_serial{0};

int trap_handler(Display* display, XErrorEvent* event) {
    if (display == g_trapped_display.load()) {
        if (event->serial >= g_first_serial.load() && !g_error_seen.exchange(true)) {
            g_first_error.store(event->error_code);
        }
        return 0;
    }
    XErrorHandler previous = g_previous_handler.load();
    return previous ? previous(display, event) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : lock_(g_trap_mutex), display_(display) {
    g_first_serial.store(0);
    g_trapped_display.store(display_);
    previous_ = XSetErrorHandler(trap_handler);
    g_previous_handler.store(previous_);
    XSync(display_, False);  // an earlier request's failure is not this trap's
    g_error_seen.store(false);
    g_first_error.store(0);
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    g_trapped_display.store(nullptr);
    g_previous_handler.store(nullptr);
}

bool X11ErrorTrap::failed() {
    XSync(display_, False);
    return g_error_seen.load();
}

unsigned char X11ErrorTrap::first_error() {
    XSync(display_, False);
    return g_error_seen.load() ? g_first_error.load() : 0;
}

X11ReplyTrap::X11ReplyTrap(Display* display) : lock_(g_trap_mutex) {
    g_first_serial.store(NextRequest(display));
    g_error_seen.store(false);
    g_first_error.store(0);
    g_trapped_display.store(display);
    previous_ = XSetErrorHandler(trap_handler);
    g_previous_handler.store(previous_);
}

X11ReplyTrap::~X11ReplyTrap() {
    XSetErrorHandler(previous_);
    g_trapped_display.store(nullptr);
    g_previous_handler.store(nullptr);
}

bool X11ReplyTrap::failed() const { return g_error_seen.load(); }

}  // namespace qv::platform
