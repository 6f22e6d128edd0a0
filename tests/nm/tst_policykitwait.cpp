// The PolicyKit agent answers when the user has typed the password. A user
// slower than the bus's 25-second default time-out still gets the right.
#include "core/Logger.h"
#include "networkmanager/NetworkManager.h"
#include "support/NmDouble.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

class TestPolicyKitWait : public QObject
{
    Q_OBJECT

private slots:
    void slowAnswerIsWaitedFor()
    {
        QTemporaryDir dir;
        Logger logger(dir.filePath(QStringLiteral("test.log")));
        NmDouble::setPolkitAnswerDelay(26);

        QElapsedTimer timer;
        timer.start();
        const bool granted = NetworkManager(&logger).getAuthorization(7, 11.1f);
        const qint64 waited = timer.elapsed();
        NmDouble::setPolkitAnswerDelay(0);

        QVERIFY2(granted, qPrintable(logger.getLines().join('\n')));
        QVERIFY2(waited > 25000, qPrintable(QString::number(waited)));
        QVERIFY(logger.getLines().contains(QStringLiteral("Got rights to edit a system setting.")));
    }
};

QTEST_GUILESS_MAIN(TestPolicyKitWait)
#include "tst_policykitwait.moc"
