#include "window/application.h"

#include "window/publisher.h"

#include <QGuiApplication>
#include <QString>

namespace window {

namespace {

    QString toQString(std::u16string_view text)
    {
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    }

} // namespace

void describeApplication()
{
    // No display name: Qt would append it to the window's caption.
    QGuiApplication::setApplicationName(toQString(publisher::productName));
    QGuiApplication::setApplicationVersion(toQString(publisher::productVersion));
    QGuiApplication::setOrganizationName(toQString(publisher::name));
    QGuiApplication::setOrganizationDomain(toQString(publisher::domain));
    QGuiApplication::setDesktopFileName(toQString(publisher::applicationId));
}

} // namespace window
