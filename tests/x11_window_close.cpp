#include "x11_window_close.h"

// Xlib's macros (None, Bool, Status...) meet no other header in this file.
#include <X11/Xlib.h>

bool request_window_close(const QString &display, unsigned long window)
{
    Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (connection == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection, window, False, NoEventMask, &event);
    XFlush(connection);
    XCloseDisplay(connection);
    return true;
}
