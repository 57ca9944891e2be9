// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/application.h"

#include "window/form1.h"
#include "window/licence_notice.h"
#include "window/memory.h"
#include "window/publisher.h"
#include "window/running_announcement.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace window {

int run(int, char *[])
{
    // QApplication takes its options from the arguments it is given and keeps referring to
    // them, so they live as long as the program.
    static char programName[] = "utf8-konverter";
    static char *arguments[] = { programName, nullptr };
    static int count = 1;
    // Announced before anything else, so that no installer replaces a file under it.
    const RunningAnnouncement announcement;
    keepFreedMemoryForTexts();
    QApplication application(count, arguments);
    describeApplication();
    installQtTranslation();
    Form1 form;
    addLicenceNotice(&form);
    form.show();
    return QApplication::exec();
}

void describeApplication()
{
    // No display name: Qt would append it to the window's caption.
    QGuiApplication::setApplicationName(QString::fromUtf16(publisher::productName));
    QGuiApplication::setApplicationVersion(QString::fromUtf16(publisher::productVersion));
    QGuiApplication::setOrganizationName(QString::fromUtf16(publisher::name));
    QGuiApplication::setOrganizationDomain(QString::fromUtf16(publisher::domain));
    QGuiApplication::setDesktopFileName(QString::fromUtf16(publisher::applicationId));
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
