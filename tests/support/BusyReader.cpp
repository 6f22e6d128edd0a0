#include "support/BusyReader.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QThread>

BusyReader::BusyReader(unsigned long busyMs) : m_busyMs(busyMs)
{
    QCoreApplication::instance()->installEventFilter(this);
}

BusyReader::~BusyReader()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

// The first event a reply gets comes before its answer can, so the busy spell
// is tied to the reply's readyRead in time; the code under test connected to
// it earlier and takes the first bytes before the spell.
bool BusyReader::eventFilter(QObject *watched, QEvent *event)
{
    auto *reply = qobject_cast<QNetworkReply *>(watched);
    if (reply && !m_watching) {
        m_watching = true;
        connect(
            reply, &QNetworkReply::readyRead, this, [this] { QThread::msleep(m_busyMs); },
            Qt::SingleShotConnection);
    }
    return QObject::eventFilter(watched, event);
}
