#include "ui/mainwindow/AppIcon.h"

#include <QGuiApplication>

QIcon appIconImage()
{
    static const QIcon icon = [] {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return QIcon();
        return QGuiApplication::windowIcon();
    }();
    return icon;
}
