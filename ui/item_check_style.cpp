#include "ui/item_check_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOptionViewItem>

namespace {

bool without_paint(const QBrush &brush)
{
    return brush.style() == Qt::NoBrush || brush.color().alpha() == 0;
}

// `palette` with each empty role taken from `fallback`, in every colour group.
QPalette painted(QPalette palette, const QPalette &fallback)
{
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto color_group = QPalette::ColorGroup(group);
            const auto color_role = QPalette::ColorRole(role);
            if (color_role != QPalette::NoRole && without_paint(palette.brush(color_group, color_role)))
                palette.setBrush(color_group, color_role, fallback.brush(color_group, color_role));
        }
    }
    return palette;
}

} // namespace

ItemCheckStyle::ItemCheckStyle(QStyle *base)
    : QProxyStyle(base)
{
}

void ItemCheckStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
    if (element != PE_IndicatorItemViewItemCheck || item == nullptr) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    QStyleOptionViewItem readable(*item);
    readable.palette = painted(item->palette, widget ? QApplication::palette(widget) : QApplication::palette());
    QProxyStyle::drawPrimitive(element, &readable, painter, widget);
}

void keep_item_checks_readable(QAbstractItemView *view)
{
    // A fresh instance of the application's style: a proxy takes its base
    // style over, and the application's own must stay the application's.
    auto *style = new ItemCheckStyle(QStyleFactory::create(QApplication::style()->name()));
    // The view does not own the style it is given; as its child the style
    // lives exactly as long as the view.
    style->setParent(view);
    view->setStyle(style);
}
