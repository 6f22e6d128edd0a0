/*
 * Gathers interface names from a file for later lookup. load() hands each piece it reads to
 * parseLine(), which adds to one shared list that contains() searches. Nothing empties that list,
 * so a second load() adds to the names already found.
 */
#include "desktop/InterfacesFileReader.h"

#include "core/Logger.h"

#include <QFile>

namespace {

// A line longer than 1023 bytes is read, and handled, in pieces.
constexpr qint64 LineBufferSize = 1024;

} // namespace

InterfacesFileReader::InterfacesFileReader(Logger *logger, const QString &path)
    : m_path(path),
      m_logger(logger)
{
}

int InterfacesFileReader::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_logger->log(QStringLiteral("Unable to open /etc/network/interfaces.  Is it readable as this user?"));
        return -1;
    }
    while (!file.atEnd()) {
        QByteArray line = file.readLine(LineBufferSize);
        parseLine(line);
    }
    return 0;
}

void InterfacesFileReader::parseLine(QByteArray &line)
{
    // The line end belongs to no word: "auto eth0" names eth0 as the last line
    // of a file and on any other line alike.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    m_logger->log(QStringLiteral("Parsing : ") + QString::fromLocal8Bit(line));

    const qsizetype comment = line.indexOf('#');
    if (comment >= 0)
        line.truncate(comment);
    m_logger->log(QStringLiteral("Parsing (comment stripped) : ") + QString::fromLocal8Bit(line));

    const qsizetype firstSpace = line.indexOf(' ');
    // A line that starts with a space has an empty first word, and so does one that was all
    // comment; neither matches a keyword.
    const QByteArray first = firstSpace < 0 ? line : line.left(firstSpace);
    m_logger->log(QStringLiteral("Part 0 : ") + QString::fromLocal8Bit(first));
    if (first != "auto" && first != "iface") {
        m_logger->log(QStringLiteral("Auto or iface not found.  Ignoring."));
        return;
    }
    if (firstSpace < 0 || firstSpace + 1 == line.size())
        return;

    const qsizetype secondSpace = line.indexOf(' ', firstSpace + 1);
    // For "iface eth0 inet dhcp" the spaces are at 5 and 10, so four bytes from 6 give "eth0".
    // Without a second space, -1 takes the rest.
    const QString second = QString::fromLocal8Bit(line.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1));
    m_logger->log(QStringLiteral("Found part 1 : ") + second + QStringLiteral("\n"));
    // An interface often has both an "auto" and an "iface" line; it is kept once.
    if (!m_interfaces.contains(second))
        m_interfaces.append(second);
}

bool InterfacesFileReader::contains(const QString &name) const
{
    return m_interfaces.contains(name);
}
