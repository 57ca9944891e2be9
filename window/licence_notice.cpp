// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/licence_notice.h"

#include "window/publisher.h"
#include "window/system_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

namespace window {

namespace {

    const QString caption = QStringLiteral("Lizenzen…");

    // Where the licence texts lie, one file a line: beside the program on Windows (relative
    // to its folder), in the documentation of its package and of Debian's Qt on Linux.
    QString licenceFiles()
    {
        QStringList files = QStringLiteral(UTF8K_LICENCE_FILES).split(u'|');
        for (QString &file : files) {
            if (!QDir::isAbsolutePath(file))
                file = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(file);
            file = QDir::toNativeSeparators(file);
        }
        return files.join(u'\n');
    }

    void showLicenceNotice(QWidget *window)
    {
        // Opened, not run: the window's handlers never wait for it.
        auto *message = new QMessageBox(QMessageBox::Information, window->windowTitle(),
            licenceNotice(), QMessageBox::Ok, window);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->setTextFormat(Qt::PlainText);
        QPushButton *aboutQt =
            message->addButton(QStringLiteral("Über Qt…"), QMessageBox::HelpRole);
        // A help button would close the message: Qt's notice opens over it instead.
        aboutQt->disconnect();
        QObject::connect(
            aboutQt, &QPushButton::clicked, message, [message] { QMessageBox::aboutQt(message); });
        message->open();
    }

} // namespace

QString licenceNotice()
{
    return QStringLiteral("%1 %2\n%3\nLizenz: MIT\n\n"
                          "Dieses Programm verwendet Qt %4 unter der GNU Lesser General Public "
                          "License, Version 3 (LGPL 3). Die Lizenztexte, der Quelltext von Qt "
                          "und wie sich Qt austauschen lässt, stehen in:\n%5")
        .arg(QString::fromUtf16(publisher::productName),
            QString::fromUtf16(publisher::productVersion), QString::fromUtf16(publisher::copyright),
            QString::fromLatin1(qVersion()), licenceFiles());
}

void addLicenceNotice(QWidget *window)
{
    auto *action = new QAction(caption, window);
    action->setShortcut(QKeySequence(Qt::Key_F1));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [window] { showLicenceNotice(window); });
    window->addAction(action);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);
    system_menu::addEntry(window, caption, [window] { showLicenceNotice(window); });
}

} // namespace window
