#include "core/config/ConfigSetting.h"

// One shared text: a copy costs no allocation, and every record starts with one.
QString emptyConfigId()
{
    static const QString id(QChar(0xFF));
    return id;
}

ConfigSetting::ConfigSetting() : m_id(emptyConfigId()) {}

// Clearing a text that was never set makes no block.
void ConfigSetting::setRare(QString Rare::*text, const QString &value)
{
    if (!m_rare && value.isNull())
        return;
    if (!m_rare)
        m_rare = new Rare;
    m_rare.data()->*text = value;
}
