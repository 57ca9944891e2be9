// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/application.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    window::describeApplication();
    window::installQtTranslation();
    window::Form1 form;
    form.show();
    return QApplication::exec();
}
