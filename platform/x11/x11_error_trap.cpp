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

void clear_errors() {
    g_error_seen.store(false);
    g_first_error.store(0);
}

// Sets the handler for `display`, counting errors of requests from `first_serial` on; returns the
// handler it replaced.
XErrorHandler install(Display* display, unsigned long first_serial) {
    g_first_serial.store(first_serial);
    clear_errors();
    g_trapped_display.store(display);
    XErrorHandler previous = XSetErrorHandler(trap_handler);
    g_previous_handler.store(previous);
    return previous;
}

void uninstall(XErrorHandler previous) {
    XSetErrorHandler(previous);
    g_trapped_display.store(nullptr);
    g_previous_handler.store(nullptr);
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : lock_(g_trap_mutex), display_(display), previous_(install(display, 0)) {
    XSync(display_, False);  // an earlier request's failure is not this trap's
    clear_errors();
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    uninstall(previous_);
}

bool X11ErrorTrap::failed() {
    XSync(display_, False);
    return g_error_seen.load();
}

unsigned char X11ErrorTrap::first_error() {
    XSync(display_, False);
    return g_error_seen.load() ? g_first_error.load() : 0;
}

X11ReplyTrap::X11ReplyTrap(Display* display)
    : lock_(g_trap_mutex), previous_(install(display, NextRequest(display))) {}

X11ReplyTrap::~X11ReplyTrap() { uninstall(previous_); }

bool X11ReplyTrap::failed() const { return g_error_seen.load(); }

}  // namespace qv::platform
