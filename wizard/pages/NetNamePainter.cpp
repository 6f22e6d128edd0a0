/*
 * Draws one network entry as two lines of text and works out the row size for it. Painting
 * measures with the painter and sizing with two throwaway labels, so the two meet only through the
 * shared font helpers and DescriptionRight. Change a font or the right edge there, or rows no
 * longer fit their text.
 */
#include "wizard/pages/NetNamePainter.h"

#include <QLabel>
#include <QPainter>

namespace {

QFont nameFont()
{
    return QFont(QStringLiteral("Sans Serif"), 10);
}

QFont descriptionFont()
{
    return QFont(QStringLiteral("Sans Serif"), 7);
}

} // namespace

NetNamePainter::NetNamePainter(const QString &name, const QString &description)
    : m_name(name), m_description(description)
{
    registerType();
}

void NetNamePainter::registerType()
{
    static const int id = qRegisterMetaType<NetNamePainter>("NetNamePainter");
    Q_UNUSED(id)
}

// The pen is left as it is: the texts keep the painter's colour on a selected
// row too.
void NetNamePainter::paint(QPainter *painter, const QRect &rect) const
{
    painter->save();

    painter->setFont(nameFont());
    const QRect nameBounds = painter->boundingRect(rect, Qt::AlignLeft, m_name);
    painter->drawText(QRect(rect.left() + 5, rect.top() + 5, nameBounds.width(), nameBounds.height()),
                      Qt::AlignLeft, m_name);

    painter->setFont(descriptionFont());
    QRect descriptionArea = rect;
    // A fixed edge, not one relative to the row: a wider list does not widen the description.
    descriptionArea.setRight(DescriptionRight);
    const QRect descriptionBounds =
        painter->boundingRect(descriptionArea, Qt::AlignLeft | Qt::TextWordWrap, m_description);
    const int left = rect.left() + 15;
    painter->drawText(QRect(left, rect.top() + 5 + nameBounds.height(), DescriptionRight - left,
                            descriptionBounds.height()),
                      Qt::AlignLeft | Qt::TextWordWrap, m_description);

    painter->restore();
}

// Laid out by two labels, so that the height follows the wrapped description.
QSize NetNamePainter::sizeHint() const
{
    QLabel name(m_name);
    name.setFont(nameFont());
    // With both label widths fixed, adjustSize() changes only the height, so the hint is 356 + 346
    // = 702 wide for any text.
    name.setFixedWidth(356);
    name.adjustSize();

    QLabel description(m_description);
    description.setFont(descriptionFont());
    description.setFixedWidth(DescriptionRight);
    description.setMaximumWidth(DescriptionRight);
    description.setWordWrap(true);
    description.adjustSize();

    // Of the 8 extra pixels, 5 match the top offset in paint().
    return QSize(name.width() + description.width(), name.height() + description.height() + 8);
}
