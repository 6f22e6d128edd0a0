#include "core/config/ConfigSetting.h"

QString emptyConfigId()
{
    return QString(QChar(0xFF));
}

ConfigSetting::ConfigSetting() : m_id(emptyConfigId()) {}
