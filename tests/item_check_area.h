#pragma once

// Where the view's style puts the check box of the item at (row, 0), in the
// view's viewport: the place a user clicks, and the place a picture of the
// box is cut from.

#include <QAbstractItemView>
#include <QModelIndex>
#include <QRect>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

inline QRect item_check_area(const QAbstractItemView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    // The option the view's own delegate would paint the item with.
    struct OptionReader : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    } reader;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.widget = view;
    reader.initStyleOption(&option, index);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}
