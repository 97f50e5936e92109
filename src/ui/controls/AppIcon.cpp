#include "ui/controls/AppIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace appicon {

QString resourcePath()
{
    return QStringLiteral(":/velmora/AppIcon.svg");
}

namespace {

// Draws the icon's SVG at whatever size is asked for, when it is asked for:
// no picture is made before something shows the icon.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QByteArray svg) : svg_(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(svg_);
        renderer.render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(svg_); }

private:
    QByteArray svg_;
};

} // namespace

QIcon resourceIcon()
{
    QFile file(resourcePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = file.readAll();
    if (!QSvgRenderer(svg).isValid())
        return {};
    return QIcon(new SvgIconEngine(svg));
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
