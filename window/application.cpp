#include "window/application.h"

#include "window/publisher.h"

#include <QGuiApplication>
#include <QString>

namespace window {

void describeApplication()
{
    // No display name: Qt would append it to the window's caption.
    QGuiApplication::setApplicationName(QString::fromUtf16(publisher::productName));
    QGuiApplication::setApplicationVersion(QString::fromUtf16(publisher::productVersion));
    QGuiApplication::setOrganizationName(QString::fromUtf16(publisher::name));
    QGuiApplication::setOrganizationDomain(QString::fromUtf16(publisher::domain));
    QGuiApplication::setDesktopFileName(QString::fromUtf16(publisher::applicationId));
}

} // namespace window
