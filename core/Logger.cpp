#include "core/Logger.h"

#include "BuildSettings.h"
#include "core/MaskedSpans.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's 8-bit form: Latin-1, and one "?" for every other character, also
// for one that the text holds as a surrogate pair.
QByteArray latin1Line(const QString &line)
{
    QByteArray bytes;
    bytes.reserve(line.size());
    for (const uint codePoint : line.toUcs4())
        bytes.append(codePoint <= 0xFF ? char(codePoint) : '?');
    return bytes;
}

} // namespace

Logger::Logger() : Logger(QString::fromLatin1(DefaultPath)) {}

Logger::Logger(const QString &path)
{
    openFile(path);
    if (!m_file)
        m_lines.append(QStringLiteral("Unable to open %1!").arg(path));
    log(QStringLiteral("I am Brightharbour version " BRIGHTHARBOUR_VERSION_TEXT "."));
}

Logger::~Logger()
{
    if (m_file)
        fclose(m_file);
}

// The log lives at a fixed name in a world-writable directory, so it is opened
// without following links and without blocking (a FIFO planted there must not
// hang start-up), and only a regular file that we own is accepted. A second
// hard link makes the file another name's too (a root-only file linked into
// /tmp by a user), so it is refused as a symbolic link is.
void Logger::openFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;

    struct stat info;
    const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1
                      && info.st_uid == geteuid();
    if (!ours || fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    m_file = fdopen(fd, "w");
    if (!m_file)
        ::close(fd);
}

void Logger::log(const QString &text)
{
    QMutexLocker lock(&m_mutex);

    QString line = applyMasks(m_masks, text);
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    const auto held = m_held.find(QThread::currentThreadId());
    if (held != m_held.end())
        held->append(line);
    else
        write(line);
}

// Called with the lock held.
void Logger::write(const QString &line)
{
    m_lines.append(line);
    if (m_file) {
        const QByteArray bytes = latin1Line(line);
        fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file);
        fputc('\n', m_file);
        fflush(m_file);
    }
}

Logger::HeldLines::HeldLines(Logger *logger) : m_logger(logger)
{
    if (!m_logger)
        return;
    QMutexLocker lock(&m_logger->m_mutex);
    if (m_logger->m_held.contains(QThread::currentThreadId()))
        m_logger = nullptr;
    else
        m_logger->m_held.insert(QThread::currentThreadId(), QStringList());
}

Logger::HeldLines::~HeldLines()
{
    if (!m_logger)
        return;
    QMutexLocker lock(&m_logger->m_mutex);
    const QStringList lines = m_logger->m_held.take(QThread::currentThreadId());
    for (const QString &line : lines)
        m_logger->write(line);
}

void Logger::writeHeldLines()
{
    constexpr int LockWaitMs = 500;
    if (!m_mutex.tryLock(LockWaitMs))
        return;
    for (QStringList &lines : m_held) {
        for (const QString &line : std::as_const(lines))
            write(line);
        lines.clear();
    }
    m_mutex.unlock();
}

int Logger::fileDescriptor() const
{
    return m_file ? fileno(m_file) : -1;
}

QStringList Logger::getLines()
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void Logger::addMask(const QString &secret, const QString &label)
{
    QMutexLocker lock(&m_mutex);
    addMaskEntry(m_masks, secret, label);
}

QString Logger::maskSecrets(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    return applyMasks(m_masks, text);
}

void logTo(Logger *logger, const QString &text)
{
    if (logger)
        logger->log(text);
}

void addMaskEntry(QMap<QString, QString> &masks, const QString &secret, const QString &label)
{
    // Masking these would garble every line while hiding nothing.
    static const QStringList ignored = {QString(), QStringLiteral(" "), QStringLiteral("."),
                                        QStringLiteral("!"), QStringLiteral(",")};
    if (ignored.contains(secret))
        return;
    masks.insert(secret, label);
}

// Every place of every secret is found in the text as given, so a secret
// that holds another is masked whole whatever order the table keeps them in.
QString applyMasks(const QMap<QString, QString> &masks, const QString &text)
{
    QList<MaskedSpan> spans;
    for (auto it = masks.constBegin(); it != masks.constEnd(); ++it) {
        for (qsizetype at = text.indexOf(it.key()); at >= 0; at = text.indexOf(it.key(), at + 1))
            spans.append({at, at + it.key().size(), it.value()});
    }
    return spans.isEmpty() ? text : replaceMaskedSpans(text, spans);
}
