#pragma once

#include "core/config/Configuration.h"
#include "networkmanager/settings/CheckSettings.h"

#include <QDBusObjectPath>
#include <QObject>

// The configuration page's side of the new-connection hand-shake, for tests
// that run the settings worker without the wizard.
class PageStandIn : public QObject
{
    Q_OBJECT

public:
    PageStandIn(Configuration *configuration, CheckSettings *worker) : m_configuration(configuration), m_worker(worker)
    {
    }

public slots:
    void newConnection(const QDBusObjectPath &path)
    {
        m_configuration->setNewConnectionPath(path.path());
        m_worker->newConnectionAnnounced();
    }

private:
    Configuration *m_configuration;
    CheckSettings *m_worker;
};
