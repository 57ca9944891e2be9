// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/text_box/accessible_text_box.h"

#include "window/text_box.h"

#include <QTextBoundaryFinder>
#include <optional>

namespace window {

namespace {

    // An offset from assistive technology, which may lie anywhere in int, within text.
    qsizetype within(const QString &text, int offset)
    {
        return std::clamp<qsizetype>(offset, 0, text.size());
    }

    // The code units on either side of an offset that the boundary finder sees at first; where
    // the item is longer, it sees twice as many, and so on.
    constexpr qsizetype firstBoundarySpan = 256;
    // How far inside the piece an item's ends must lie to be the text's own: near a cut end of
    // the piece the finder's rules see the piece's end in place of the characters beyond it.
    constexpr qsizetype boundaryMargin = 32;

    // A piece of the text, for which Qt's own implementation of the search by boundary answers.
    class PieceText final : public QAccessibleTextInterface
    {
    public:
        explicit PieceText(QString piece)
            : m_piece(std::move(piece))
        {
        }

        QString text(int start, int end) const override { return m_piece.mid(start, end - start); }
        int characterCount() const override { return static_cast<int>(m_piece.size()); }

        void selection(int, int *start, int *end) const override { *start = *end = 0; }
        int selectionCount() const override { return 0; }
        void addSelection(int, int) override { }
        void removeSelection(int) override { }
        void setSelection(int, int, int) override { }
        int cursorPosition() const override { return 0; }
        void setCursorPosition(int) override { }
        QRect characterRect(int) const override { return {}; }
        int offsetAtPoint(const QPoint &) const override { return -1; }
        void scrollToSubstring(int, int) override { }
        QString attributes(int offset, int *start, int *end) const override
        {
            *start = *end = offset;
            return {};
        }

    private:
        QString m_piece;
    };

    QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType type)
    {
        switch (type) {
        case QAccessible::WordBoundary:
            return QTextBoundaryFinder::Word;
        case QAccessible::SentenceBoundary:
            return QTextBoundaryFinder::Sentence;
        default:
            return QTextBoundaryFinder::Grapheme;
        }
    }

    constexpr QTextBoundaryFinder::BoundaryReasons itemEnds =
        QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;

    // Qt's search for the item at an offset walks back to the item's start and forward to its
    // end; where the text begins with no item (a space, a Chinese character), the walk runs off
    // the start and never comes back. Here it stops at the start: the item at the start reaches
    // from there to the next end of an item, or to the end of the text.
    std::optional<QString> itemAtTheStart(
        const QString &text, QAccessible::TextBoundaryType type, int *start, int *end)
    {
        QTextBoundaryFinder finder(finderType(type), text);
        if (finder.boundaryReasons() & itemEnds)
            return std::nullopt;
        while (finder.toNextBoundary() >= 0 && finder.position() < text.size()
            && !(finder.boundaryReasons() & itemEnds)) { }
        *start = 0;
        *end = finder.position() < 0 ? static_cast<int>(text.size())
                                     : static_cast<int>(finder.position());
        return text.left(*end);
    }

    char32_t codePointAt(const QString &text, qsizetype position)
    {
        const QChar unit = text.at(position);
        if (unit.isHighSurrogate() && position + 1 < text.size()
            && text.at(position + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(unit, text.at(position + 1));
        return unit.unicode();
    }

    // A character at which a cut of the text leaves the boundaries beyond the next few
    // characters as they are: a letter, or for words and characters a digit too. Marks,
    // joiners, regional indicators and spaces make the rules look further (a run of regional
    // indicators pairs from its start, a sentence's end looks ahead past digits and spaces to
    // the next letter).
    bool isCutPoint(char32_t c, bool sentence)
    {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
            return true;
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return !sentence;
        default:
            return false;
        }
    }

    // Where a piece that is to take in position begins: at the text's start or at a cut point.
    qsizetype pieceStart(const QString &text, qsizetype position, bool sentence)
    {
        while (position > 0) {
            if (!text.at(position).isLowSurrogate()
                && isCutPoint(codePointAt(text, position), sentence))
                break;
            --position;
        }
        return position;
    }

    // Where a piece that is to take in position ends: at the text's end or after a cut point.
    qsizetype pieceEnd(const QString &text, qsizetype position, bool sentence)
    {
        const qsizetype length = text.size();
        while (position < length) {
            const qsizetype last = position > 1 && text.at(position - 1).isLowSurrogate()
                    && text.at(position - 2).isHighSurrogate()
                ? position - 2
                : position - 1;
            if (!text.at(position).isLowSurrogate()
                && isCutPoint(codePointAt(text, last), sentence))
                break;
            ++position;
        }
        return position;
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

QString AccessibleTextBox::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *start, int *end) const
{
    return textNear(Side::Before, offset, boundaryType, start, end);
}

QString AccessibleTextBox::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *start, int *end) const
{
    return textNear(Side::At, offset, boundaryType, start, end);
}

QString AccessibleTextBox::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *start, int *end) const
{
    return textNear(Side::After, offset, boundaryType, start, end);
}

QString AccessibleTextBox::textNear(
    Side side, int offset, QAccessible::TextBoundaryType boundaryType, int *start, int *end) const
{
    const auto ask = [side, boundaryType](
                         const QAccessibleTextInterface &text, int at, int *from, int *to) {
        switch (side) {
        case Side::Before:
            return text.QAccessibleTextInterface::textBeforeOffset(at, boundaryType, from, to);
        case Side::At:
            return text.QAccessibleTextInterface::textAtOffset(at, boundaryType, from, to);
        case Side::After:
            break;
        }
        return text.QAccessibleTextInterface::textAfterOffset(at, boundaryType, from, to);
    };
    const QString text = box()->text();
    const qsizetype length = text.size();
    // As for Qt's line edit, -2 stands for the caret and -1 for the end of the text.
    const qsizetype position = offset == -2 ? box()->cursorPosition()
        : offset == -1                      ? length
                                            : offset;
    const bool byPieces = boundaryType == QAccessible::CharBoundary
        || boundaryType == QAccessible::WordBoundary
        || boundaryType == QAccessible::SentenceBoundary;
    // A line or a paragraph is the whole line; an offset outside the text gets Qt's answer
    // (nothing), from the whole text.
    if (!byPieces || position < 0 || position > length || length > std::numeric_limits<int>::max())
        return ask(*this, accessibleOffset(position), start, end);
    if (side == Side::At && position == length) {
        *start = *end = -1;
        return {};
    }
    const bool sentence = boundaryType == QAccessible::SentenceBoundary;
    for (qsizetype span = firstBoundarySpan;; span *= 2) {
        const qsizetype from = pieceStart(text, position - std::min(span, position), sentence);
        const qsizetype to = pieceEnd(text, position + std::min(span, length - position), sentence);
        const QString pieceText = text.mid(from, to - from);
        int pieceFrom = -1;
        int pieceTo = -1;
        std::optional<QString> found;
        if (side == Side::At && position == 0)
            found = itemAtTheStart(pieceText, boundaryType, &pieceFrom, &pieceTo);
        if (!found)
            found =
                ask(PieceText(pieceText), static_cast<int>(position - from), &pieceFrom, &pieceTo);
        // No item is an answer of the text's own only where the piece reaches the text's end
        // on the side that the search went.
        const bool reachesStart = from == 0;
        const bool reachesEnd = to == length;
        const bool trusted = pieceFrom < 0 ? (side == Side::Before ? reachesStart : reachesEnd)
                && (side != Side::At || reachesStart)
                                           : (reachesStart || pieceFrom >= boundaryMargin)
                && (reachesEnd || (to - from) - pieceTo >= boundaryMargin);
        if (trusted) {
            *start = pieceFrom < 0 ? pieceFrom : static_cast<int>(from + pieceFrom);
            *end = pieceTo < 0 ? pieceTo : static_cast<int>(from + pieceTo);
            return *found;
        }
    }
}

TextBox *AccessibleTextBox::box() const { return static_cast<TextBox *>(widget()); }

QAccessibleInterface *accessibleTextBox(const QString &className, QObject *object)
{
    if (className == QLatin1String("window::TextBox") && object && object->isWidgetType())
        return new AccessibleTextBox(static_cast<TextBox *>(object));
    return nullptr;
}

} // namespace window
