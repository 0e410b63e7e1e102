#pragma once

// The Windows icon file format: an ICONDIR, one directory entry per picture,
// then each picture as a 32-bit device-independent bitmap (blue, green, red,
// alpha; rows bottom-up) followed by its one-bit AND mask. That form is read
// by every icon reader, Windows' own and Qt's ico plugin alike.

#include <QByteArray>
#include <QImage>
#include <QList>

// The icon file holding `pictures` in this order; empty when there are none,
// more than 65535 of them, or one is null or wider or higher than 256 pixels,
// which the format cannot hold.
QByteArray ico_file(const QList<QImage> &pictures);
