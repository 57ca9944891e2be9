// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <QPushButton>

namespace window {

// A push button that Return and Enter press while it has the focus, as Space does, on every
// platform; outside a dialog, Qt's own button leaves those keys to its parent.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace window
