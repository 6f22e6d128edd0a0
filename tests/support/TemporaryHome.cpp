/*
 * Changes HOME in the process environment, so child processes started meanwhile inherit it.
 */
#include "support/TemporaryHome.h"

#include <QFile>

TemporaryHome::TemporaryHome() : m_oldHome(qgetenv("HOME"))
{
    qputenv("HOME", QFile::encodeName(m_dir.path()));
}

TemporaryHome::~TemporaryHome()
{
    qputenv("HOME", m_oldHome);
}
