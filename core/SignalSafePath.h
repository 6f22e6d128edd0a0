#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <cstring>

#include <limits.h>

// A path kept as the file system names it, for a signal handler, which may
// not allocate: kept from ordinary code, read in the handler. A path too long
// to keep is not kept, and the handler then has nothing to act on.
class SignalSafePath
{
public:
    void keep(const QString &path)
    {
        const QByteArray bytes = QFile::encodeName(path);
        m_kept = false;
        if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof m_bytes)
            return;
        std::memcpy(m_bytes, bytes.constData(), size_t(bytes.size()) + 1);
        m_kept = true;
    }

    // The kept path; null when none is kept.
    const char *path() const { return m_kept ? m_bytes : nullptr; }
    // The same, forgotten as it is taken, so that only one end acts on it.
    const char *take() { return m_kept.exchange(false) ? m_bytes : nullptr; }

private:
    char m_bytes[PATH_MAX] = {};
    std::atomic<bool> m_kept{false};
};
