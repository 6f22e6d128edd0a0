#pragma once

#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// One entry of the network list: the network's name over its description,
// which wraps. Carried in the entry's display data as a QVariant.
class NetNamePainter
{
public:
    NetNamePainter() = default;
    NetNamePainter(const QString &name, const QString &description);

    // Registers the type under the name "NetNamePainter" (once).
    static void registerType();

    void paint(QPainter *painter, const QRect &rect) const;
    QSize sizeHint() const;

    QString m_name;
    QString m_description;

    // The description ends at this x coordinate of the view.
    static constexpr int DescriptionRight = 346;
};

Q_DECLARE_METATYPE(NetNamePainter)
