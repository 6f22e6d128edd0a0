// The configuration-loading thread run for real: the fixture configurations
// are put in the application directory (the test runs from a private copy,
// see run-from-temp-copy), the machine's release comes from files of the
// test and its devices from the newer-generation NetworkManager double.
#include "DoubleDevices.h"

#include "core/HardwareConfig.h"
#include "core/Logger.h"
#include "core/config/Configuration.h"
#include "core/config/ThreadLoadConfig.h"
#include "core/config/XMLConfigParser.h"
#include "support/ConfigSigner.h"
#include "support/FixtureConfigs.h"
#include "support/ParsedConfig.h"
#include "support/StandInCommands.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

class TestThreadLoadConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The machine's release, for the conditions and the session state alike.
    const OsReleaseInfo::Files m_files{m_dir.filePath(QStringLiteral("lsb-release")),
                                       m_dir.filePath(QStringLiteral("no-os-release"))};

    void setRelease(const QString &name, const QString &version)
    {
        const QString release = "DISTRIB_ID=" + name + "\nDISTRIB_RELEASE=" + version + "\n";
        QVERIFY(writeFile(m_files.lsbRelease, release.toLatin1()));
    }

    // The Wi-Fi PEAP fixture on a machine whose adapter has a link, with an
    // lshw that takes its time (a sleep's argument) before it names one more
    // adapter, slow0; the stand-in lives as long as the commands.
    bool prepareSlowDescription(StandInCommands &commands, const QByteArray &delay)
    {
        if (!FixtureConfigs::writeBesideProgram(FixtureConfigs::text(QStringLiteral("wifi-peap"))))
            return false;
        setRelease(QStringLiteral("Ubuntu"), QStringLiteral("12.04"));
        DoubleDevices::replace(QStringLiteral("wifi up"));
        commands.add(QStringLiteral("lshw"), "sleep " + delay + "\nprintf '*-network\\n logical name: slow0\\n"
                                             " serial: 00:11:22:33:44:55\\n'\n");
        return true;
    }

    struct Run
    {
        int errorCode;
        bool checksumOk;
        int nextPage;
        QStringList log;
    };

    Run runThread(Configuration *configuration, Logger *logger)
    {
        XMLConfigParser parser(logger, m_files);
        ThreadLoadConfig thread(&parser, configuration, logger);
        thread.start(QThread::LowPriority);
        if (!thread.wait(60000))
            qFatal("the loading thread did not finish");
        return {thread.getErrorCode(), thread.getChecksumOk(), thread.getNextPage(), logger->getLines()};
    }

private slots:
    void cleanup() { QFile::remove(FixtureConfigs::besideProgram()); }

    // fixture: a folder of tests/fixtures/configs, empty for no file at all.
    // edit: see FixtureConfigs::edited.
    void run_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<bool>("checksumOk");
        QTest::addColumn<int>("nextPage");
        QTest::addColumn<int>("networkIndex");
        QTest::addColumn<int>("profileIndex");
        QTest::addColumn<QString>("interfaceType");
        QTest::addColumn<QString>("logLine");

        const QString ubuntu = QStringLiteral("Ubuntu 12.04");
        QTest::newRow("missing file")
            << "" << "" << ubuntu << "wifi up" << -1 << true << 0 << -1 << -1 << ""
            << "Unable to open the configuration file at '" + FixtureConfigs::besideProgram() + "'";
        QTest::newRow("credentials first") << "wifi-peap" << "" << ubuntu << "wifi up" << 0 << true << 4 << 0 << 0
                                           << "2" << "Auto-selected network 'Campus Secure'.";
        QTest::newRow("checksum mismatch goes on") << "wifi-peap" << "tamper" << ubuntu << "wifi up" << 0 << false
                                                   << 4 << 0 << 0 << "2" << "Going to page 4";
        QTest::newRow("no credentials first") << "open" << "" << ubuntu << "wifi down" << 0 << true << 5 << 0 << 0
                                              << "2" << "";
        QTest::newRow("message") << "message-markup" << "" << ubuntu << "wifi up" << 0 << true << 3 << 0 << 0 << "2"
                                 << "";
        QTest::newRow("several networks") << "multi-network" << "" << ubuntu << "eth up, wifi up" << 0 << true << 1
                                          << -1 << -1 << ""
                                          << "More than one possible network found.  Asking the user to select one.";
        QTest::newRow("no network for this system") << "wifi-peap" << "" << "Debian 12" << "wifi up" << -2 << true
                                                    << 0 << -1 << -1 << ""
                                                    << "No valid networks found in the configuration.";
        QTest::newRow("hidden network after the visible one")
            << "hidden-network" << "" << ubuntu << "wifi up" << 0 << true << 4 << 0 << 0 << "2" << "";
        QTest::newRow("only a hidden network applies")
            << "hidden-network" << "" << "Debian 12" << "wifi up" << -2 << true << 0 << -1 << -1 << "" << "";
        QTest::newRow("hidden network before the visible one")
            << "hidden-network" << "swap-hidden" << "Debian 12" << "wifi up" << 0 << true << 5 << 1 << 0 << "2"
            << "Auto-selected network 'Kiosk Network'.";
        QTest::newRow("the adapter with link")
            << "wifi-peap" << "" << ubuntu << "wifi down, wifi up" << 0 << true << 4 << 0 << 0 << "2"
            << "Only found one interface with link.  This must be it.";
        QTest::newRow("two wired devices without link")
            << "wired-peap" << "" << ubuntu << "eth down, eth down" << 0 << true << 2 << 0 << -1 << "1"
            << "Going to page 2";
    }

    void run()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, edit);
        QFETCH(QString, release);
        QFETCH(QString, devices);
        QFETCH(int, errorCode);
        QFETCH(bool, checksumOk);
        QFETCH(int, nextPage);
        QFETCH(int, networkIndex);
        QFETCH(int, profileIndex);
        QFETCH(QString, interfaceType);
        QFETCH(QString, logLine);

        if (!fixture.isEmpty()) {
            const QString text = FixtureConfigs::text(fixture);
            QVERIFY(!text.isEmpty());
            QVERIFY(FixtureConfigs::writeBesideProgram(FixtureConfigs::edited(text, edit)));
        }
        setRelease(release.section(QLatin1Char(' '), 0, 0), release.section(QLatin1Char(' '), 1, 1));
        DoubleDevices::replace(devices);

        Logger logger(m_dir.filePath(QStringLiteral("run.log")));
        Configuration configuration(&logger, m_files);
        const Run result = runThread(&configuration, &logger);

        QCOMPARE(result.errorCode, errorCode);
        QCOMPARE(result.checksumOk, checksumOk);
        if (errorCode == 0)
            QCOMPARE(result.nextPage, nextPage);
        QCOMPARE(configuration.getNetworkIndex(), networkIndex);
        QCOMPARE(configuration.getProfileIndex(), profileIndex);
        QCOMPARE(configuration.getInterfaceType(), interfaceType);
        // A device is chosen exactly when the thread routed past the interface choice.
        const bool routed = errorCode == 0 && nextPage >= 3 && nextPage <= 5;
        QCOMPARE(!configuration.getDevicePath().isEmpty(), routed);
        if (!logLine.isEmpty())
            QVERIFY2(result.log.contains(logLine), qPrintable(result.log.join('\n')));
    }

    // The first page can go away while its thread runs: deleting the thread
    // waits for it to finish instead of ending the program.
    void deletingARunningThreadWaits()
    {
        QVERIFY(FixtureConfigs::writeBesideProgram(FixtureConfigs::text(QStringLiteral("wifi-peap"))));
        setRelease(QStringLiteral("Ubuntu"), QStringLiteral("12.04"));
        DoubleDevices::replace(QStringLiteral("wifi up"));
        Logger logger(m_dir.filePath(QStringLiteral("deleted.log")));
        Configuration configuration(&logger, m_files);
        XMLConfigParser parser(&logger, m_files);

        auto *thread = new ThreadLoadConfig(&parser, &configuration, &logger);
        thread->start(QThread::LowPriority);
        delete thread;
        QVERIFY2(logger.getLines().contains(QStringLiteral("Going to page 4")), qPrintable(logger.getLines().join('\n')));
    }

    // The machine description runs beside the load, and the load is not done
    // before it is: a slow lshw is waited for, so the window reads a whole
    // description once the thread has finished.
    void waitsForTheMachineDescription()
    {
        StandInCommands commands;
        QVERIFY(prepareSlowDescription(commands, "1"));

        Logger logger(m_dir.filePath(QStringLiteral("description.log")));
        Configuration configuration(&logger, m_files);
        HardwareConfig hardware(&logger);
        configuration.m_hardwareConfig = &hardware;
        const Run result = runThread(&configuration, &logger);

        QCOMPARE(result.nextPage, 4);
        QCOMPARE(hardware.getMacAddress(QStringLiteral("slow0")), QStringLiteral("00:11:22:33:44:55"));
        QVERIFY2(result.log.contains(QStringLiteral("Looking for extra NIC data.")), qPrintable(result.log.join('\n')));
    }

    // The description's lines, logged on their own thread while the parse
    // logs, land in the log as one block: the lines a description gathered
    // alone logs, in order and nothing between them. A slow lshw keeps the
    // description running while the parse writes all of its lines.
    void machineDescriptionIsOneBlock()
    {
        StandInCommands commands;
        QVERIFY(prepareSlowDescription(commands, "0.5"));

        Logger aloneLog(m_dir.filePath(QStringLiteral("alone.log")));
        HardwareConfig(&aloneLog).gather();
        const QStringList block = aloneLog.getLines().mid(1); // after the version line
        QVERIFY(block.contains(QStringLiteral("Looking for extra NIC data.")));

        Logger logger(m_dir.filePath(QStringLiteral("block.log")));
        Configuration configuration(&logger, m_files);
        HardwareConfig hardware(&logger);
        configuration.m_hardwareConfig = &hardware;
        const Run result = runThread(&configuration, &logger);

        QCOMPARE(result.nextPage, 4);
        QVERIFY(result.log.contains(QStringLiteral("Going to page 4")));
        const qsizetype start = result.log.indexOf(block.first());
        QVERIFY2(start >= 0 && result.log.mid(start, block.size()) == block, qPrintable(result.log.join('\n')));
        QFile file(m_dir.filePath(QStringLiteral("block.log")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(file.readAll()), result.log.join('\n') + '\n');
    }

    // One look at NetworkManager's devices serves the whole load: the count,
    // the interface choice (link, then the fall-back on every device of the
    // kind) and the profile choice. Both the list and every device's
    // properties are read once, however many conditions ask.
    void readsTheDeviceListOnce_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<int>("nextPage");
        QTest::newRow("one with link") << "wifi-peap" << "wifi down, wifi up" << 4;
        QTest::newRow("fall-back, user picks") << "wired-peap" << "eth down, eth down" << 2;
    }

    void readsTheDeviceListOnce()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, devices);
        QFETCH(int, nextPage);

        QVERIFY(FixtureConfigs::writeBesideProgram(FixtureConfigs::text(fixture)));
        setRelease(QStringLiteral("Ubuntu"), QStringLiteral("12.04"));
        const QStringList paths = DoubleDevices::replace(devices);
        NmDouble::clearCalls(NmDouble::Service::Manager);

        Logger logger(m_dir.filePath(QStringLiteral("once.log")));
        Configuration configuration(&logger, m_files);
        const Run result = runThread(&configuration, &logger);

        QCOMPARE(result.nextPage, nextPage);
        QCOMPARE(NmDouble::calls(NmDouble::Service::Manager, QStringLiteral("GetDevices")).size(), 1);
        QHash<QString, QStringList> readsPerDevice;
        const QList<NmDouble::Call> reads = NmDouble::propertyReads(NmDouble::Service::Manager);
        for (const NmDouble::Call &read : reads) {
            if (read.path.startsWith(QLatin1String("/org/freedesktop/NetworkManager/Devices/")))
                readsPerDevice[read.path].append(read.method + QLatin1Char(' ') + read.arguments.value(0).toString());
        }
        for (const QString &path : paths)
            QVERIFY2(readsPerDevice.value(path).size() == 1,
                     qPrintable(path + QLatin1String(" read as: ") + readsPerDevice.value(path).join(", ")));
        QCOMPARE(readsPerDevice.size(), paths.size());
    }

    // The machine changes while the conditions are evaluated: NetworkManager
    // fails the first device list, so "no wireless adapter" holds while the
    // networks are counted and no longer afterwards. The network that was
    // counted is the one selected (the interface choice then finds no
    // applicable profile and leads to page 9).
    void selectsTheNetworkItCounted()
    {
        QVERIFY(FixtureConfigs::writeBesideProgram(signConfiguration(QString::fromUtf8(configWithItems(
            "<network_item><name>Wired only</name><profiles><profile><name>P</name><conditions>"
            "<condition key=\"TYPE\" operator=\"NE\">2</condition>"
            "</conditions></profile></profiles></network_item>")))));
        setRelease(QStringLiteral("Ubuntu"), QStringLiteral("12.04"));
        DoubleDevices::replace(QStringLiteral("wifi up"));
        NmDouble::failNext(NmDouble::Service::Manager, QStringLiteral("GetDevices"),
                           QStringLiteral("org.freedesktop.NetworkManager.Failed"), QStringLiteral("not now"));

        Logger logger(m_dir.filePath(QStringLiteral("changing.log")));
        Configuration configuration(&logger, m_files);
        const Run result = runThread(&configuration, &logger);

        QCOMPARE(result.errorCode, 0);
        QCOMPARE(configuration.getNetworkIndex(), 0);
        QVERIFY(result.log.contains(QStringLiteral("Auto-selected network 'Wired only'.")));
        QCOMPARE(result.nextPage, 9);
    }
};

QTEST_GUILESS_MAIN(TestThreadLoadConfig)
#include "tst_threadloadconfig.moc"
