#pragma once

// The program's window icon, drawn for one pixel size: a board's chip with a
// download arrow on it, in the colours of the main window's style sheets.

#include <QImage>

// A square picture `size` pixels wide, transparent around the drawing.
QImage icon_picture(int size);
