#include "window/application.h"

#include "window/publisher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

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

bool installQtTranslation()
{
    return installQtTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool installQtTranslation(const QString &directory)
{
    // German whatever the system's language: the window's own texts are German too.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_de"), directory)
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace window
