// A small clipboard manager for the clipboard tests: it owns CLIPBOARD_MANAGER and answers a
// SAVE_TARGETS request by fetching the clipboard's UTF8_STRING from its owner, taking the CLIPBOARD
// selection itself and serving that text from then on (TARGETS and UTF8_STRING). Prints "ready"
// once it owns CLIPBOARD_MANAGER and "saved BYTES" after each save. Small texts only (no INCR).
// With --watch it is instead a clipboard history, as most desktop clipboard managers are: it asks
// every new owner of CLIPBOARD for its formats and its UTF8_STRING at once, and prints
// "fetched BYTES" after each; it prints "ready" once it watches.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Display* display;
static Window window;
static Atom clipboard, manager, save_targets, targets, utf8, fetched;
static char* saved;
static unsigned long saved_size;

static void reply(const XSelectionRequestEvent* request, Atom property) {
    XSelectionEvent event = {0};
    event.type = SelectionNotify;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    event.time = request->time;
    XSendEvent(display, request->requestor, False, NoEventMask, (XEvent*)&event);
    XFlush(display);
}

// Asks the clipboard's owner for `target` and waits for the answer; 0 when it gave none, else
// the value is in `fetched` on our window.
static int convert(Atom target) {
    XConvertSelection(display, clipboard, target, fetched, window, CurrentTime);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionNotify || event.xselection.selection != clipboard) continue;
        return event.xselection.property != None;
    }
}

// Fetches the clipboard's text from its owner into `saved`; 0 when it has none.
static int fetch(void) {
    if (!convert(utf8)) return 0;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    XGetWindowProperty(display, window, fetched, 0, 0x1fffffff, True, AnyPropertyType, &type,
                       &format, &items, &after, &data);
    free(saved);
    saved = malloc(items + 1);
    memcpy(saved, data, items);
    saved_size = items;
    if (data) XFree(data);
    return 1;
}

static void serve(const XSelectionRequestEvent* request) {
    Atom property = request->property == None ? request->target : request->property;
    if (request->target == targets) {
        Atom offered[] = {targets, utf8};
        XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                        (unsigned char*)offered, 2);
    } else if (request->target == utf8 && saved) {
        XChangeProperty(display, request->requestor, property, utf8, 8, PropModeReplace,
                        (unsigned char*)saved, (int)saved_size);
    } else {
        property = None;
    }
    reply(request, property);
}

// Asks every new owner of CLIPBOARD for its formats and its text, for ever.
static int watch(void) {
    int fixes_event = 0, fixes_error = 0;
    if (!XFixesQueryExtension(display, &fixes_event, &fixes_error)) return 4;
    XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != fixes_event + XFixesSelectionNotify) continue;
        const XFixesSelectionNotifyEvent* change = (XFixesSelectionNotifyEvent*)&event;
        if (change->owner == None || change->owner == window) continue;
        if (convert(targets)) XDeleteProperty(display, window, fetched);
        printf("fetched %lu\n", fetch() ? saved_size : 0);
        fflush(stdout);
    }
}

int main(int argc, char** argv) {
    display = XOpenDisplay(NULL);
    if (!display) return 2;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    save_targets = XInternAtom(display, "SAVE_TARGETS", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    fetched = XInternAtom(display, "QV_PROBE_FETCHED", False);
    if (argc > 1 && strcmp(argv[1], "--watch") == 0) return watch();
    XSetSelectionOwner(display, manager, window, CurrentTime);
    if (XGetSelectionOwner(display, manager) != window) return 3;
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent request = event.xselectionrequest;
        if (request.selection == manager && request.target == save_targets) {
            const int got = fetch();
            if (got) XSetSelectionOwner(display, clipboard, window, CurrentTime);
            reply(&request, got ? request.property : None);
            printf("saved %lu\n", got ? saved_size : 0);
            fflush(stdout);
        } else if (request.selection == clipboard) {
            serve(&request);
        } else {
            reply(&request, None);
        }
    }
}
