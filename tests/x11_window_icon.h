#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The pictures that an X window's program gave it as its icon (the
// _NET_WM_ICON property, which window managers and task bars show), in the
// property's order. Empty when the window has no icon or the display cannot
// be opened.
QList<QImage> window_icon_pictures(const QString &display, unsigned long window);
