#include "Icons.h"

#include <QFileInfo>
#include <QPixmap>

// Resources of a static library are registered only when asked for.
static int registerPlotIcons()
{
    Q_INIT_RESOURCE(plot_icons);
    return 0;
}

QIcon glimmerlineIcon(const QString &fileName)
{
    static const int registered = registerPlotIcons();
    Q_UNUSED(registered);

    if (QFileInfo(fileName).isFile()) {
        const QPixmap picture(fileName);
        if (!picture.isNull())
            return QIcon(picture);
    }
    return QIcon(QStringLiteral(":/glimmerline/icons/") + fileName);
}
