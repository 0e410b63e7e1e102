#pragma once

#include <QString>

// Asks an X window to close the way a window manager does when the user
// clicks its close button: a WM_DELETE_WINDOW client message. False when the
// display cannot be opened.
bool request_window_close(const QString &display, unsigned long window);
