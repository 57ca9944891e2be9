// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/click_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QStringList>

namespace window {

namespace {

    // Turns a left press and release over a label into one clicked() signal and offers the same
    // signal to assistive technology. The accessible interface reports a link and emits clicked()
    // directly for its press action, bypassing the mouse handlers and m_pressed.
    class AccessibleClickLabel : public QAccessibleWidget
    {
    public:
        explicit AccessibleClickLabel(ClickLabel *label)
            : QAccessibleWidget(label, QAccessible::Link)
        {
        }

        QAccessible::State state() const override
        {
            QAccessible::State result = QAccessibleWidget::state();
            result.linked = true;
            return result;
        }

        QStringList actionNames() const override
        {
            return QAccessibleWidget::actionNames() << QAccessibleActionInterface::pressAction();
        }

        void doAction(const QString &actionName) override
        {
            if (actionName == QAccessibleActionInterface::pressAction())
                emit static_cast<ClickLabel *>(widget())->clicked();
            else
                QAccessibleWidget::doAction(actionName);
        }
    };

    // Qt tries the class names up the object's inheritance chain, so subclasses of ClickLabel
    // match too; null leaves the object to other factories.
    QAccessibleInterface *accessibleClickLabel(const QString &className, QObject *object)
    {
        if (className == QLatin1String(ClickLabel::staticMetaObject.className()))
            return new AccessibleClickLabel(static_cast<ClickLabel *>(object));
        return nullptr;
    }

} // namespace

ClickLabel::ClickLabel(QWidget *parent)
    : QLabel(parent)
{
    // The factory list is process-wide, so only the first label registers.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleClickLabel);
        return true;
    }();
    (void)installed;
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    // Another button pressed while the left is held clears the flag, so that left release reports
    // nothing.
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // QWidget would treat it as one more press, and its release as one more click.
    m_pressed = false;
    event->ignore();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The release arrives here even after the pointer was dragged off, hence the test against
    // rect().
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, once the flag is reset and QLabel is done, since slots may run arbitrary code.
    if (click)
        emit clicked();
}

} // namespace window
