#pragma once

#include "wizard/pages/PageBase.h"

class ThreadLoadConfig;

// Page 0: runs the configuration-loading worker and turns its result into the
// next page: the configuration's own first page, 9 when no network applies,
// 255 (close) when the file cannot be read.
class ConfigurationLoadPage : public PageBase
{
    Q_OBJECT

public:
    ConfigurationLoadPage(Ui::MainWindow *ui, Logger *logger, Configuration *config, XMLConfigParser *parser,
                          NetworkManager *networkManager);
    ~ConfigurationLoadPage() override;

    void activate(bool backEnabled) override;

public slots:
    void threadParseDone();

private:
    void showResult();
    int nextPageOfConfiguration();
    void finish(int nextPage);
    QString parseFailureText() const;

    ThreadLoadConfig *m_loadThread;
};
