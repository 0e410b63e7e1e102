#include "x11_window_icon.h"

// Xlib's macros (None, Bool, Status...) meet no other header in this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

QList<QImage> window_icon_pictures(const QString &display, unsigned long window)
{
    QList<QImage> pictures;
    Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (connection == nullptr)
        return pictures;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    // The length is counted in 32-bit units: room for far more than the
    // largest icon a program sets.
    const int status = XGetWindowProperty(connection, window, XInternAtom(connection, "_NET_WM_ICON", False), 0,
                                          1L << 24, False, XA_CARDINAL, &type, &format, &count, &left, &data);
    if (status == Success && data != nullptr && format == 32) {
        // Xlib hands 32-bit items out as longs: width, height, then that many
        // ARGB pixels, row by row, for each picture in turn.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        unsigned long at = 0;
        while (at + 2 <= count) {
            const unsigned long width = items[at];
            const unsigned long height = items[at + 1];
            at += 2;
            if (width == 0 || height == 0 || width > 4096 || height > 4096 || width * height > count - at)
                break;
            QImage picture(int(width), int(height), QImage::Format_ARGB32);
            for (unsigned long y = 0; y < height; ++y)
                for (unsigned long x = 0; x < width; ++x)
                    picture.setPixel(int(x), int(y), QRgb(items[at + y * width + x] & 0xFFFFFFFFUL));
            at += width * height;
            pictures.append(picture);
        }
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(connection);
    return pictures;
}
