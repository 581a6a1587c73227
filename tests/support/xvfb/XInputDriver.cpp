/*
 * Feeds input to an X server over one display connection, which Impl holds and the destructor
 * closes. Pointer, button and key input goes through XTest, while the close request is a client
 * message sent to the window itself. Callers check Connected() first, look a window up by title,
 * then send input to it. The sending methods end in XFlush, so their requests leave at once;
 * Sync() also waits for the server to process them.
 */
#include "tests/support/xvfb/XInputDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

struct XInputDriver::Impl {
    Display* dpy = nullptr;
};

XInputDriver::XInputDriver(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(display.c_str());
}

XInputDriver::~XInputDriver() {
    if (impl_->dpy) XCloseDisplay(impl_->dpy);
}

bool XInputDriver::Connected() const {
    return impl_->dpy != nullptr;
}

namespace {

// Depth-first search that stops at the first match. The name is compared before the depth limit,
// so windows down to depth 4 can match, while only those at depths 0 to 3 have their children
// queried.
unsigned long Search(Display* dpy, Window w, const std::string& title, int depth) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match) return w;
    }
    if (depth > 3) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    unsigned long found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = Search(dpy, children[i], title, depth + 1);
        if (children) XFree(children);
    }
    return found;
}

}  // namespace

unsigned long XInputDriver::FindWindow(const std::string& title) {
    if (!impl_->dpy) return 0;
    return Search(impl_->dpy, DefaultRootWindow(impl_->dpy), title, 0);
}

void XInputDriver::MoveTo(unsigned long window, int x, int y) {
    Display* dpy = impl_->dpy;
    int rx = x, ry = y;
    Window child = 0;
    // XTest places the pointer in root coordinates, so the window's own are translated first.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XFlush(dpy);
}

void XInputDriver::Press(int button) {
    XTestFakeButtonEvent(impl_->dpy, static_cast<unsigned>(button), True, CurrentTime);
    XFlush(impl_->dpy);
}

void XInputDriver::Release(int button) {
    XTestFakeButtonEvent(impl_->dpy, static_cast<unsigned>(button), False, CurrentTime);
    XFlush(impl_->dpy);
}

void XInputDriver::Click(unsigned long window, int x, int y) {
    MoveTo(window, x, y);
    Press();
    Release();
}

void XInputDriver::Key(const std::string& name) {
    Display* dpy = impl_->dpy;
    KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(name.c_str()));
    // A name X does not know gives no keysym and so no keycode; such a key is dropped without an
    // event.
    if (!code) return;
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XFlush(dpy);
}

void XInputDriver::Type(const std::string& ascii) {
    for (char c : ascii) {
        if (c == ' ') {
            Key("space");
        } else {
            Key(std::string(1, c));
        }
    }
}

// Asks rather than forces: the client receives WM_DELETE_WINDOW and decides itself what to do
// about it.
void XInputDriver::RequestClose(unsigned long window) {
    Display* dpy = impl_->dpy;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
}

void XInputDriver::Sync() {
    XSync(impl_->dpy, False);
}
