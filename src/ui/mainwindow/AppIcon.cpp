#include "ui/mainwindow/AppIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace appicon {

QString resourcePath()
{
    return QStringLiteral(":/velmora/AppIcon.svg");
}

QIcon resourceIcon()
{
    QSvgRenderer renderer(resourcePath());
    if (!renderer.isValid())
        return {};
    QIcon icon;
    // The top bar shows it at 46 points and the About window at 84, on
    // screens of ratio 1 and 2; the window managers ask for the small sizes.
    for (int side : {16, 22, 24, 32, 46, 48, 64, 84, 92, 128, 168, 256, 512}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace appicon

QIcon sharedAppIcon()
{
    static const QIcon icon = [] {
        // Pixmaps need a GUI application; without one there is no icon.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return QIcon();
        const QIcon fromResource = appicon::resourceIcon();
        if (!fromResource.isNull())
            return fromResource;
        return QGuiApplication::windowIcon();
    }();
    return icon;
}
