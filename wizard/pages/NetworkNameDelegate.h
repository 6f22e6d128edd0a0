#pragma once

#include <QStyledItemDelegate>

// Draws the network list's entries that carry a NetNamePainter; any other
// entry is drawn as usual. Installed on the list, which owns it.
class NetworkNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
