#include "ui/icon/icon_picture.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

namespace {

// The main window's own colours: the title bars, the dark strips beside them,
// the light panels and the window's background.
const QColor kSlate(0x52, 0x61, 0x6B);
const QColor kDark(0x1E, 0x20, 0x22);
const QColor kLight(0xC9, 0xD6, 0xDF);
const QColor kBackground(0xF0, 0xF5, 0xF9);

// The drawing is laid out on a grid of this many units a side.
constexpr qreal kGrid = 256;

// The chip's pins, on each of its four sides: fewer and so wider ones where
// the picture is small, so that they stay apart.
int pins_per_side(int size)
{
    if (size <= 16)
        return 2;
    if (size <= 32)
        return 3;
    return 4;
}

void draw_pins(QPainter &painter, const QRectF &body, int count)
{
    const qreal length = 30;
    // Pins and the gaps between them share the side equally, with a gap at
    // each end as wide as a pin.
    const qreal width = body.width() / (2 * count + 1);
    for (int pin = 0; pin < count; ++pin) {
        const qreal along = width * (2 * pin + 1);
        painter.drawRect(QRectF(body.left() + along, body.top() - length, width, length));       // top
        painter.drawRect(QRectF(body.left() + along, body.bottom(), width, length));             // bottom
        painter.drawRect(QRectF(body.left() - length, body.top() + along, length, width));       // left
        painter.drawRect(QRectF(body.right(), body.top() + along, length, width));               // right
    }
}

} // namespace

QImage icon_picture(int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);
    painter.setPen(Qt::NoPen);

    // The tile, as the title bars are.
    painter.setBrush(kSlate);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The chip: pins first, the body over their inner ends.
    const QRectF body(68, 68, 120, 120);
    painter.setBrush(kLight);
    draw_pins(painter, body, pins_per_side(size));
    painter.setBrush(kDark);
    painter.drawRoundedRect(body, 14, 14);

    // The image going into the chip: an arrow pointing down onto a bar.
    painter.setBrush(kBackground);
    painter.drawRect(QRectF(114, 84, 28, 44));
    painter.drawPolygon(QPolygonF({QPointF(88, 124), QPointF(168, 124), QPointF(128, 162)}));
    painter.drawRect(QRectF(92, 166, 72, 10));
    painter.end();
    return picture;
}
