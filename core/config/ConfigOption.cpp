/*
 * Looks up an option by walking the list from its start.
 */
#include "core/config/ConfigOption.h"


QString findOptionValue(const QList<ConfigOption> &options, const QString &id)
{
    for (const ConfigOption &option : options) {
        if (option.getId() == id)
            return option.getValue();
    }
    return QString();
}
