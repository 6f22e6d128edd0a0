/*
 * Lets list rows that hold a NetNamePainter draw and measure themselves, and leaves other rows to
 * the standard delegate. Both methods must make the same choice, or a row would be drawn in a size
 * meant for the other kind.
 */
#include "wizard/pages/NetworkNameDelegate.h"

#include "wizard/pages/NetNamePainter.h"

#include <QPainter>

void NetworkNameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    NetNamePainter::registerType();
    const QVariant data = index.data(Qt::DisplayRole);
    if (!data.canConvert<NetNamePainter>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Filled first, because the entry paints only its texts and no background.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    data.value<NetNamePainter>().paint(painter, option.rect);
}

QSize NetworkNameDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    NetNamePainter::registerType();
    const QVariant data = index.data(Qt::DisplayRole);
    if (!data.canConvert<NetNamePainter>())
        return QStyledItemDelegate::sizeHint(option, index);
    return data.value<NetNamePainter>().sizeHint();
}
