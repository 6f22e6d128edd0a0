#pragma once

#include "core/NicRecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class Logger;

// The inventory of the machine's network adapters, read from the output of
// "lshw -C network": one record per adapter block, in the lister's order.
// Complete when the constructor returns; only the machine description changes
// it afterwards, through findAdapter.
class NicData : public QObject
{
    Q_OBJECT

public:
    // Runs the lister at once; an inventory whose lister failed is empty.
    explicit NicData(Logger *logger);
    ~NicData() override;

    // Reads the adapters again, replacing the inventory.
    void gather();
    // Feeds the lister's output to parseLine, line by line.
    void readNetdataFile(const QByteArray &output);
    void parseLine(const QByteArray &line);
    void parseConfiguration(const QString &value);

    // MD5 of every adapter's MAC address joined without separator, in hex.
    QString getMacDigest() const;
    QString toXml() const;

    // The first record with that interface name, changeable in place; null
    // when none. Valid while the inventory lives.
    NicRecord *findAdapter(const QString &interfaceName);
    NicRecord getAdapter(const QString &interfaceName) const;
    QString getMacAddress(const QString &interfaceName) const;

private:
    void finishCurrent();

    QList<NicRecord> m_adapters;
    std::unique_ptr<NicRecord> m_current;
    Logger *m_logger;
};
