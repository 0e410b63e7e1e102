#pragma once

// The check boxes of a table's column 0 as a picture of the whole window shows
// them, cut out where the table's style draws them.
//
//     const CheckBoxPictures boxes(window, table);     // grabs the window now
//     QImage ticked = boxes.of_row(1);
//     QImage behind = boxes.background(0);             // the same area in the empty cell (row 0, column 1)

#include "item_check_area.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>

#include <utility>

class CheckBoxPictures
{
public:
    CheckBoxPictures(QWidget *window, QTableWidget *table)
        : window(window)
        , table(table)
        , picture(window->grab().toImage())
    {
    }

    // The check box of the item at (row, 0).
    QImage of_row(int row) const { return cut(area(row)); }

    // The same area moved into column 1 of `row`, a cell that must hold no item:
    // what lies behind a check box.
    QImage background(int row) const
    {
        QRect behind = area(row);
        behind.translate(table->columnViewportPosition(1) - table->columnViewportPosition(0), 0);
        return cut(behind);
    }

    // The whole window, for a look by eye.
    const QImage &window_picture() const { return picture; }

private:
    // Where the style puts the check box of the item at (row, 0), in the
    // table's viewport.
    QRect area(int row) const { return item_check_area(table, row); }

    QImage cut(const QRect &in_viewport) const
    {
        const QPoint at = table->viewport()->mapTo(window, in_viewport.topLeft());
        const qreal ratio = picture.devicePixelRatio();
        const QRect in_picture((at.toPointF() * ratio).toPoint(), (in_viewport.size().toSizeF() * ratio).toSize());
        return picture.copy(in_picture).convertToFormat(QImage::Format_RGB32);
    }

    QWidget *window;
    QTableWidget *table;
    QImage picture;
};

// Empty when the pictures of the check boxes of `rows` differ from each other
// and from what lies behind them; otherwise says which two look alike.
inline QString alike_check_boxes(const CheckBoxPictures &boxes, const QList<int> &rows, int empty_row)
{
    QList<std::pair<QString, QImage>> pictures;
    for (const int row : rows)
        pictures.append({QStringLiteral("row %1").arg(row), boxes.of_row(row)});
    pictures.append({QStringLiteral("the background"), boxes.background(empty_row)});
    for (const auto &[name, picture] : pictures)
        if (picture.isNull() || picture.width() < 4 || picture.height() < 4)
            return name + QStringLiteral(": no picture of a check box");
    QStringList alike;
    for (qsizetype first = 0; first < pictures.size(); ++first)
        for (qsizetype second = first + 1; second < pictures.size(); ++second)
            if (pictures[first].second == pictures[second].second)
                alike.append(pictures[first].first + QStringLiteral(" looks like ") + pictures[second].first);
    return alike.join(QStringLiteral("; "));
}
