// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/text_box/accessible_text_box.h"

#include "window/text_box.h"

namespace window {

namespace {

    // An offset from assistive technology, which may lie anywhere in int, within text.
    qsizetype within(const QString &text, int offset)
    {
        return std::clamp<qsizetype>(offset, 0, text.size());
    }

} // namespace

AccessibleTextBox::AccessibleTextBox(TextBox *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

void *AccessibleTextBox::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleTextBox::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(type);
}

void AccessibleTextBox::setText(QAccessible::Text type, const QString &text)
{
    if (type == QAccessible::Value)
        box()->setText(text);
    else
        QAccessibleWidget::setText(type, text);
}

QAccessible::State AccessibleTextBox::state() const
{
    QAccessible::State result = QAccessibleWidget::state();
    result.editable = true;
    result.selectableText = true;
    return result;
}

void AccessibleTextBox::selection(int index, int *start, int *end) const
{
    *start = *end = 0;
    if (index == 0 && box()->hasSelectedText()) {
        *start = accessibleOffset(box()->selectionStart());
        *end = accessibleOffset(box()->selectionEnd());
    }
}

int AccessibleTextBox::selectionCount() const { return box()->hasSelectedText() ? 1 : 0; }

void AccessibleTextBox::addSelection(int start, int end) { setSelection(0, start, end); }

void AccessibleTextBox::removeSelection(int) { box()->deselect(); }

void AccessibleTextBox::setSelection(int, int start, int end)
{
    const QString text = box()->text();
    const qsizetype from = within(text, start);
    box()->setSelection(from, within(text, end) - from);
}

int AccessibleTextBox::cursorPosition() const { return accessibleOffset(box()->cursorPosition()); }

void AccessibleTextBox::setCursorPosition(int position) { box()->setCursorPosition(position); }

QString AccessibleTextBox::text(int start, int end) const
{
    const QString text = box()->text();
    const qsizetype from = within(text, start);
    return text.mid(from, std::max<qsizetype>(0, within(text, end) - from));
}

int AccessibleTextBox::characterCount() const { return accessibleOffset(box()->text().size()); }

QRect AccessibleTextBox::characterRect(int offset) const
{
    const QRect rect = box()->characterRect(offset);
    return rect.isEmpty() ? QRect() : QRect(box()->mapToGlobal(rect.topLeft()), rect.size());
}

int AccessibleTextBox::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = box()->mapFromGlobal(point);
    return box()->rect().contains(local) ? accessibleOffset(box()->positionAt(local)) : -1;
}

void AccessibleTextBox::scrollToSubstring(int start, int) { box()->setCursorPosition(start); }

QString AccessibleTextBox::attributes(int offset, int *start, int *end) const
{
    *start = *end = offset;
    return {};
}

void AccessibleTextBox::deleteText(int start, int end) { replaceText(start, end, {}); }

void AccessibleTextBox::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void AccessibleTextBox::replaceText(int start, int end, const QString &text)
{
    const QString current = box()->text();
    const qsizetype from = within(current, std::min(start, end));
    box()->setSelection(from, within(current, std::max(start, end)) - from);
    box()->insert(text);
}

TextBox *AccessibleTextBox::box() const { return static_cast<TextBox *>(widget()); }

QAccessibleInterface *accessibleTextBox(const QString &className, QObject *object)
{
    if (className == QLatin1String("window::TextBox") && object && object->isWidgetType())
        return new AccessibleTextBox(static_cast<TextBox *>(object));
    return nullptr;
}

} // namespace window
