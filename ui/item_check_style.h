#pragma once

// Check boxes of an item view that stay readable under a style sheet that
// makes the view transparent.
//
// A sheet with "background-color: transparent" on a scroll area empties the
// Base brush of the area and its viewport (no brush at all, whose colour is
// black), so that the viewport lets its parent show through. Styles that draw
// an item's check box from the palette then fill the box with that black and
// draw the tick in the text colour, black as well: ticked, unticked and half
// ticked all come out as the same black square. The style here hands the
// check box a palette in which every role that the sheet left without paint
// has the application's colour again; the rest of the item is drawn as before.

#include <QProxyStyle>

class QAbstractItemView;

class ItemCheckStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Draws as `base` does; the style takes `base` over. No base means the
    // application's desktop style.
    explicit ItemCheckStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// Gives `view` an ItemCheckStyle over the application's style, owned by the
// view. Called once, right after the form is set up.
void keep_item_checks_readable(QAbstractItemView *view);
