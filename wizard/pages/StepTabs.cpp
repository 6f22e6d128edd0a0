/*
 * Paints the column of step tabs by writing styles and pixmaps straight into the form's widgets.
 * No state is kept here, so each repaint has to set every icon again.
 */
#include "wizard/pages/StepTabs.h"

#include "wizard/MainWindowForm.h"

#include <QPixmap>

namespace {

const char CheckImage[] = ":/images/images/ApplicationTabCheck.gif";
const char ArrowImage[] = ":/images/images/ApplicationTabArrow.gif";

// Must equal the number of StepTab values, as the enum value serves directly as an array index. A
// new tab also needs a place in both arrays and in resetStyles.
constexpr int TabCount = 5;

} // namespace

namespace StepTabs {

void resetStyles(Ui::MainWindow *ui, const QString &inactiveStyle)
{
    for (QFrame *frame : {ui->welcome_frame, ui->configure_frame, ui->authenticate_frame,
                          ui->validate_connectivity_frame, ui->connected_frame})
        frame->setStyleSheet(inactiveStyle);
}

void makeCurrent(Ui::MainWindow *ui, StepTab current, const QString &activeStyle)
{
    // In the order of StepTab.
    QFrame *const frames[TabCount] = {ui->welcome_frame, ui->configure_frame, ui->authenticate_frame,
                                      ui->validate_connectivity_frame, ui->connected_frame};
    QLabel *const icons[TabCount] = {ui->welcome_icon, ui->configure_icon, ui->authenticate_icon,
                                     ui->validate_connection_icon, ui->connected_icon};
    const int currentIndex = int(current);
    frames[currentIndex]->setStyleSheet(activeStyle);
    // For Authenticate, index 2, icons 0 and 1 get the check, 2 the arrow, and 3 and 4 are
    // cleared, which removes pixmaps left from a later step.
    for (int i = 0; i < TabCount; ++i) {
        if (i < currentIndex)
            icons[i]->setPixmap(QPixmap(QString::fromLatin1(CheckImage)));
        else if (i == currentIndex)
            icons[i]->setPixmap(QPixmap(QString::fromLatin1(ArrowImage)));
        else
            icons[i]->clear();
    }
}

} // namespace StepTabs
