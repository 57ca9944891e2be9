// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/text_box.h"

#include "window/memory.h"
#include "window/undo_history.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace window {

namespace {

    // Room between the frame and the text, as Qt's line edit keeps it.
    constexpr int horizontalMargin = 2;
    constexpr int verticalMargin = 1;
    // The input method sees this many characters on either side of the caret.
    constexpr qsizetype surroundingLength = 512;
    // A grapheme longer than this many code units is taken apart.
    constexpr qsizetype longestGrapheme = 64;
    // The bound of a box's own history; Form1 shares one between its boxes.
    constexpr std::size_t ownHistoryBytes = std::size_t { 16 } << 20;

    // The marks that end a word, as Qt's line edit knows them; other punctuation, such as
    // German quotation marks, belongs to the word beside it.
    bool isWordSeparator(QChar c)
    {
        switch (c.unicode()) {
        case u'.':
        case u',':
        case u'?':
        case u'!':
        case u'@':
        case u'#':
        case u'$':
        case u':':
        case u';':
        case u'-':
        case u'<':
        case u'>':
        case u'[':
        case u']':
        case u'(':
        case u')':
        case u'{':
        case u'}':
        case u'=':
        case u'/':
        case u'+':
        case u'%':
        case u'&':
        case u'^':
        case u'*':
        case u'\'':
        case u'"':
        case u'`':
        case u'~':
        case u'|':
        case u'\\':
            return true;
        default:
            return false;
        }
    }

    // The text as the box draws it: control characters and line breaks show as spaces.
    QString shown(QString text)
    {
        for (QChar &c : text) {
            const char16_t unit = c.unicode();
            if ((unit < 0x20 && unit != u'\t') || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
                c = QLatin1Char(' ');
        }
        return text;
    }

    QString withShortcut(const char *caption, QKeySequence::StandardKey key)
    {
        // The captions are Qt's own, so that Qt's translation applies to them.
        QString text = QCoreApplication::translate("QLineEdit", caption);
        if (QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
            const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
            if (!shortcut.isEmpty())
                text += QLatin1Char('\t') + shortcut;
        }
        return text;
    }

    // The accessibility interfaces count in int.
    int accessibleOffset(qsizetype value)
    {
        return static_cast<int>(std::min<qsizetype>(value, std::numeric_limits<int>::max()));
    }

    class AccessibleTextBox : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface
    {
    public:
        explicit AccessibleTextBox(TextBox *box)
            : QAccessibleWidget(box, QAccessible::EditableText)
        {
        }

        void *interface_cast(QAccessible::InterfaceType type) override
        {
            if (type == QAccessible::TextInterface)
                return static_cast<QAccessibleTextInterface *>(this);
            if (type == QAccessible::EditableTextInterface)
                return static_cast<QAccessibleEditableTextInterface *>(this);
            return QAccessibleWidget::interface_cast(type);
        }

        QString text(QAccessible::Text type) const override
        {
            if (type == QAccessible::Value)
                return box()->text();
            return QAccessibleWidget::text(type);
        }

        void setText(QAccessible::Text type, const QString &text) override
        {
            if (type == QAccessible::Value)
                box()->setText(text);
            else
                QAccessibleWidget::setText(type, text);
        }

        QAccessible::State state() const override
        {
            QAccessible::State result = QAccessibleWidget::state();
            result.editable = true;
            result.selectableText = true;
            return result;
        }

        void selection(int index, int *start, int *end) const override
        {
            *start = *end = 0;
            if (index == 0 && box()->hasSelectedText()) {
                *start = accessibleOffset(box()->selectionStart());
                *end = accessibleOffset(box()->selectionEnd());
            }
        }
        int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
        void addSelection(int start, int end) override { setSelection(0, start, end); }
        void removeSelection(int) override { box()->deselect(); }
        void setSelection(int, int start, int end) override
        {
            box()->setSelection(start, end - start);
        }
        int cursorPosition() const override { return accessibleOffset(box()->cursorPosition()); }
        void setCursorPosition(int position) override { box()->setCursorPosition(position); }
        QString text(int start, int end) const override
        {
            return box()->text().mid(start, std::max(0, end - start));
        }
        int characterCount() const override { return accessibleOffset(box()->text().size()); }
        QRect characterRect(int offset) const override
        {
            const QRect rect = box()->characterRect(offset);
            return rect.isEmpty() ? QRect()
                                  : QRect(box()->mapToGlobal(rect.topLeft()), rect.size());
        }
        int offsetAtPoint(const QPoint &point) const override
        {
            const QPoint local = box()->mapFromGlobal(point);
            return box()->rect().contains(local) ? accessibleOffset(box()->positionAt(local)) : -1;
        }
        void scrollToSubstring(int start, int) override { box()->setCursorPosition(start); }
        QString attributes(int offset, int *start, int *end) const override
        {
            *start = *end = offset;
            return {};
        }

        void deleteText(int start, int end) override { replaceText(start, end, {}); }
        void insertText(int offset, const QString &text) override
        {
            replaceText(offset, offset, text);
        }
        void replaceText(int start, int end, const QString &text) override
        {
            box()->setSelection(start, end - start);
            box()->insert(text);
        }

    private:
        TextBox *box() const { return static_cast<TextBox *>(widget()); }
    };

    QAccessibleInterface *accessibleTextBox(const QString &className, QObject *object)
    {
        if (className == QLatin1String("window::TextBox") && object && object->isWidgetType())
            return new AccessibleTextBox(static_cast<TextBox *>(object));
        return nullptr;
    }

} // namespace

TextBox::TextBox(QWidget *parent)
    : QWidget(parent)
    , m_history(std::make_shared<UndoHistory>(ownHistoryBytes))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleTextBox);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &TextBox::selectionChanged, this, [this] {
        if (!QAccessible::isActive())
            return;
        const int start = hasSelectedText() ? accessibleOffset(selectionStart()) : -1;
        const int end = hasSelectedText() ? accessibleOffset(selectionEnd()) : -1;
        QAccessibleTextSelectionEvent event(this, start, end);
        event.setCursorPosition(accessibleOffset(m_cursor));
        QAccessible::updateAccessibility(&event);
    });
}

TextBox::~TextBox() { m_history->forget(this); }

void TextBox::setUndoHistory(std::shared_ptr<UndoHistory> history)
{
    m_history->forget(this);
    m_history = history ? std::move(history) : std::make_shared<UndoHistory>(ownHistoryBytes);
}

bool TextBox::isUndoAvailable() const noexcept { return m_history->canUndo(this); }

bool TextBox::isRedoAvailable() const noexcept { return m_history->canRedo(this); }

QString TextBox::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void TextBox::setText(const QString &text)
{
    const QString removed = m_text;
    m_history->forget(this);
    dropPreedit();
    m_text = text;
    m_first = 0;
    const qsizetype old = m_cursor;
    m_cursor = m_anchor = m_text.size();
    ensureCursorVisible();
    update();
    notifyAccessibility(0, removed, m_text);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    emit textChanged(m_text);
}

void TextBox::replaceAll(const QString &text)
{
    if (m_text.size() + text.size() > undoableLength) {
        // Nothing but the string itself is made: the text is shared, not copied.
        setText(text);
        return;
    }
    const TextSelection before { m_cursor, m_anchor };
    m_history->separate(this);
    m_history->record(this, { 0, m_text, text }, before, { text.size(), text.size() }, false);
    m_history->separate(this);
    const QString removed = m_text;
    m_text = text;
    m_cursor = m_anchor = m_text.size();
    ensureCursorVisible();
    update();
    notifyAccessibility(0, removed, m_text);
    emit textChanged(m_text);
}

void TextBox::clear()
{
    m_history->separate(this);
    edit(0, m_text.size(), QString(), Step::OwnStep);
}

void TextBox::insert(const QString &text)
{
    edit(selectionStart(), selectionEnd(), text, Step::Typing);
}

bool TextBox::edit(qsizetype start, qsizetype end, const QString &inserted, Step step)
{
    const qsizetype newLength = m_text.size() - (end - start) + inserted.size();
    // The new string and, while it is made, the old one; the history's copy of what changed.
    const auto needed =
        static_cast<std::size_t>(newLength + end - start + inserted.size()) * sizeof(char16_t);
    if (newLength > std::numeric_limits<qsizetype>::max() / 4 || !memoryAvailable(needed)) {
        emit textTooLarge();
        return false;
    }
    const TextSelection before { m_cursor, m_anchor };
    QString removed;
    try {
        removed = m_text.mid(start, end - start);
        if (start == 0 && end == m_text.size())
            m_text = inserted;
        else
            m_text.replace(start, end - start, inserted);
    } catch (const std::bad_alloc &) {
        emit textTooLarge();
        return false;
    }
    const qsizetype cursor = start + inserted.size();
    try {
        if (step == Step::Unrecorded || removed.size() + inserted.size() > undoableLength) {
            m_history->forget(this);
        } else if (step == Step::OwnStep) {
            m_history->separate(this);
            m_history->record(
                this, { start, removed, inserted }, before, { cursor, cursor }, false);
            m_history->separate(this);
        } else {
            // Keys of one kind make one step; a selection that goes starts a step, which
            // takes in the keys of any one kind after it.
            bool merge = m_typedStep == Step::OwnStep || m_typedStep == step;
            if (before.cursor != before.anchor) {
                m_history->separate(this);
                merge = false;
            }
            m_history->record(
                this, { start, removed, inserted }, before, { cursor, cursor }, merge);
            m_typedStep =
                before.cursor != before.anchor && inserted.isEmpty() ? Step::OwnStep : step;
        }
    } catch (const std::bad_alloc &) {
        m_history->forget(this);
    }
    if (m_first > start)
        m_first = std::max<qsizetype>(start, 0);
    const qsizetype old = m_cursor;
    m_cursor = m_anchor = cursor;
    ensureCursorVisible();
    restartBlinking();
    update();
    notifyAccessibility(start, removed, inserted);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    if (before.cursor != before.anchor)
        emit selectionChanged();
    emit textChanged(m_text);
    emit textEdited(m_text);
    return true;
}

void TextBox::applyChange(qsizetype position, qsizetype removed, const QString &inserted)
{
    m_text.replace(position, removed, inserted);
    if (m_first > position)
        m_first = position;
}

// The input method learns that what it was composing is gone.
void TextBox::dropPreedit()
{
    if (m_preedit.isEmpty())
        return;
    m_preedit.clear();
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
}

void TextBox::undoOrRedo(bool redo)
{
    dropPreedit();
    const UndoStep *step = redo ? m_history->redo(this) : m_history->undo(this);
    if (!step)
        return;
    // A step's strings are shared with the history: taking it back copies only the text.
    const QString before = m_text;
    try {
        if (redo) {
            for (const TextChange &change : step->changes)
                applyChange(change.position, change.removed.size(), change.inserted);
        } else {
            for (auto change = step->changes.rbegin(); change != step->changes.rend(); ++change)
                applyChange(change->position, change->inserted.size(), change->removed);
        }
    } catch (const std::bad_alloc &) {
        m_text = before;
        m_history->forget(this);
        emit textTooLarge();
        return;
    }
    const TextSelection selection = redo ? step->after : step->before;
    const qsizetype old = m_cursor;
    m_cursor = std::clamp<qsizetype>(selection.cursor, 0, m_text.size());
    m_anchor = std::clamp<qsizetype>(selection.anchor, 0, m_text.size());
    ensureCursorVisible();
    update();
    notifyAccessibility(0, before, m_text);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    emit textChanged(m_text);
    emit textEdited(m_text);
}

void TextBox::undo() { undoOrRedo(false); }

void TextBox::redo() { undoOrRedo(true); }

bool TextBox::removeSelection(Step step)
{
    if (!hasSelectedText())
        return true;
    return edit(selectionStart(), selectionEnd(), QString(), step);
}

void TextBox::cut()
{
    if (hasSelectedText() && copied())
        removeSelection(Step::OwnStep);
}

void TextBox::copy() const { (void)copied(); }

bool TextBox::copied() const
{
    if (!hasSelectedText())
        return true;
    try {
        QGuiApplication::clipboard()->setText(selectedText());
        return true;
    } catch (const std::bad_alloc &) {
        // The clipboard keeps what it had.
        emit const_cast<TextBox *>(this)->textTooLarge();
        return false;
    }
}

std::optional<QString> TextBox::textOf(const QMimeData *offered)
{
    try {
        return offered ? offered->text() : QString();
    } catch (const std::bad_alloc &) {
        emit textTooLarge();
        return std::nullopt;
    }
}

void TextBox::paste()
{
    const std::optional<QString> pasted =
        textOf(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
    if (!pasted)
        return;
    const QString &text = *pasted;
    if (text.isEmpty() && !hasSelectedText())
        return;
    m_history->separate(this);
    edit(selectionStart(), selectionEnd(), text, Step::OwnStep);
}

void TextBox::setCursorPosition(qsizetype position) { moveCursor(position, false); }

void TextBox::setSelection(qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    const qsizetype end = std::clamp<qsizetype>(start + length, 0, m_text.size());
    m_history->separate(this);
    const qsizetype old = m_cursor;
    m_anchor = start;
    m_cursor = end;
    ensureCursorVisible();
    update();
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    emit selectionChanged();
}

void TextBox::selectAll() { setSelection(0, m_text.size()); }

void TextBox::deselect()
{
    if (!hasSelectedText())
        return;
    m_anchor = m_cursor;
    update();
    emit selectionChanged();
}

void TextBox::moveCursor(qsizetype position, bool mark)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    const bool hadSelection = hasSelectedText();
    const qsizetype old = m_cursor;
    if (position != m_cursor)
        m_history->separate(this);
    m_cursor = position;
    if (!mark)
        m_anchor = position;
    ensureCursorVisible();
    restartBlinking();
    update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, accessibleOffset(m_cursor));
        QAccessible::updateAccessibility(&event);
    }
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    if (hadSelection || hasSelectedText())
        emit selectionChanged();
}

void TextBox::userMovedCursor(qsizetype position, bool mark)
{
    moveCursor(position, mark);
    if (mark)
        updateSelectionClipboard();
}

void TextBox::updateSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelectedText() || !clipboard->supportsSelection())
        return;
    try {
        clipboard->setText(selectedText(), QClipboard::Selection);
    } catch (const std::bad_alloc &) {
        // The X selection keeps what it had; nothing the user asked for is lost.
    }
}

qsizetype TextBox::nextCharacter(qsizetype position) const
{
    if (position >= m_text.size())
        return m_text.size();
    const QString window = m_text.mid(position, longestGrapheme);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    const qsizetype next = finder.toNextBoundary();
    return position + (next > 0 ? next : window.size());
}

qsizetype TextBox::previousCharacter(qsizetype position) const
{
    if (position <= 0)
        return 0;
    const qsizetype start = std::max<qsizetype>(0, position - longestGrapheme);
    const QString window = m_text.mid(start, position - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return start + std::max<qsizetype>(previous, 0);
}

// A word is a run of letters and digits or a run of punctuation; the spaces after it belong to
// it, as in Qt's line edit.
qsizetype TextBox::nextWord(qsizetype position) const
{
    const qsizetype length = m_text.size();
    if (position < length && isWordSeparator(m_text.at(position))) {
        while (position < length && isWordSeparator(m_text.at(position)))
            ++position;
    } else {
        while (position < length && !m_text.at(position).isSpace()
            && !isWordSeparator(m_text.at(position)))
            ++position;
    }
    while (position < length && m_text.at(position).isSpace())
        ++position;
    return position;
}

qsizetype TextBox::previousWord(qsizetype position) const
{
    while (position > 0 && m_text.at(position - 1).isSpace())
        --position;
    if (position > 0 && isWordSeparator(m_text.at(position - 1))) {
        while (position > 0 && isWordSeparator(m_text.at(position - 1)))
            --position;
    } else {
        while (position > 0 && !m_text.at(position - 1).isSpace()
            && !isWordSeparator(m_text.at(position - 1)))
            --position;
    }
    return position;
}

void TextBox::selectWordAt(qsizetype position)
{
    const qsizetype start = previousWord(std::min(position + 1, m_text.size()));
    qsizetype end = nextWord(start);
    while (end > position && end > start && m_text.at(end - 1).isSpace())
        --end;
    moveCursor(start, false);
    moveCursor(end, true);
}

QStyleOptionFrame TextBox::frameOption() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = contentsRect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return option;
}

QRect TextBox::textRect() const
{
    const QStyleOptionFrame option = frameOption();
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
}

int TextBox::textTop() const
{
    const QRect rect = textRect();
    return rect.y() + (rect.height() - fontMetrics().height() + 1) / 2;
}

// Every character that is drawn takes at least a pixel, so this many fill the box.
qsizetype TextBox::viewLength() const { return textRect().width() + 32; }

TextBox::Piece TextBox::pieceFrom(qsizetype start, qsizetype length, bool withPreedit) const
{
    Piece piece;
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    qsizetype end = std::min(m_text.size(), start + length);
    // Both ends keep surrogate pairs whole.
    if (start > 0 && start < m_text.size() && m_text.at(start).isLowSurrogate())
        --start;
    if (end > start && end < m_text.size() && m_text.at(end - 1).isHighSurrogate())
        ++end;
    piece.start = start;
    piece.end = end;
    piece.layout = std::make_unique<QTextLayout>(shown(m_text.mid(start, end - start)), font());
    QTextOption option;
    option.setTextDirection(layoutDirection());
    piece.layout->setTextOption(option);
    if (withPreedit && !m_preedit.isEmpty() && m_cursor >= start && m_cursor <= end) {
        const int at = static_cast<int>(m_cursor - start);
        piece.layout->setPreeditArea(at, m_preedit);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &range : formats)
            range.start += at;
        piece.layout->setFormats(formats);
    }
    piece.layout->beginLayout();
    QTextLine line = piece.layout->createLine();
    if (line.isValid())
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
    piece.layout->endLayout();
    return piece;
}

qsizetype TextBox::firstShownFor(qsizetype position) const
{
    const int width = textRect().width();
    const Piece piece = pieceFrom(position - viewLength(), viewLength());
    const QTextLine line = piece.layout->lineAt(0);
    const qreal right = line.cursorToX(static_cast<int>(position - piece.start));
    int first = line.xToCursor(right - width, QTextLine::CursorOnCharacter);
    if (line.cursorToX(first) < right - width)
        ++first;
    return std::min(position, piece.start + first);
}

void TextBox::ensureCursorVisible()
{
    const qsizetype length = m_text.size();
    m_first = std::clamp<qsizetype>(m_first, 0, length);
    const qsizetype cursor = m_cursor;
    if (cursor < m_first) {
        m_first = cursor;
        return;
    }
    const int width = textRect().width();
    const Piece piece = pieceFrom(m_first, viewLength());
    const QTextLine line = piece.layout->lineAt(0);
    if (cursor > piece.end || line.cursorToX(static_cast<int>(cursor - piece.start)) > width) {
        m_first = firstShownFor(cursor);
    } else if (m_first > 0 && piece.end == length
        && line.cursorToX(static_cast<int>(length - piece.start)) < width) {
        // Room at the right end: the text moves back, as far as it fills the box.
        m_first = firstShownFor(length);
    }
}

QRect TextBox::cursorRect() const
{
    const Piece piece = pieceFrom(m_first, viewLength(), true);
    const QTextLine line = piece.layout->lineAt(0);
    int position =
        static_cast<int>(std::clamp<qsizetype>(m_cursor - piece.start, 0, piece.end - piece.start));
    if (!m_preedit.isEmpty())
        position += m_preeditCursor;
    const int x = textRect().x() + qRound(line.cursorToX(position));
    // The room around the caret that Qt's line edit gives an input method's window.
    const int width = std::max(style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this), 1);
    return QRect(x - 5, textTop(), width + 9, fontMetrics().height() + 1);
}

QRect TextBox::characterRect(qsizetype position) const
{
    const Piece piece = pieceFrom(m_first, viewLength());
    if (position < piece.start || position >= piece.end)
        return {};
    const QTextLine line = piece.layout->lineAt(0);
    const int local = static_cast<int>(position - piece.start);
    const qreal left = line.cursorToX(local);
    const qreal right = line.cursorToX(local + 1);
    const int x = textRect().x();
    const QRect rect(QPoint(x + qRound(std::min(left, right)), textTop()),
        QPoint(x + qRound(std::max(left, right)) - 1, textTop() + fontMetrics().height() - 1));
    return rect.intersects(textRect()) ? rect : QRect();
}

qsizetype TextBox::positionAt(QPoint point) const
{
    const Piece piece = pieceFrom(m_first, viewLength());
    const QTextLine line = piece.layout->lineAt(0);
    const int local =
        line.xToCursor(point.x() - textRect().x(), QTextLine::CursorBetweenCharacters);
    return std::min(piece.end, piece.start + local);
}

// Beyond either edge of the box, the selection grows by one character at a time and the text
// scrolls with it.
qsizetype TextBox::dragPosition(QPoint point) const
{
    const QRect rect = textRect();
    if (point.x() < rect.left())
        return previousCharacter(m_first);
    if (point.x() > rect.right()) {
        const qsizetype lastShown = positionAt(QPoint(rect.right(), point.y()));
        return nextCharacter(lastShown);
    }
    return positionAt(point);
}

QSize TextBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QStyleOptionFrame option = frameOption();
    const QSize contents(metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * horizontalMargin,
        std::max(metrics.height(), 14) + 2 * verticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this);
}

QSize TextBox::minimumSizeHint() const { return sizeHint(); }

void TextBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionFrame panel = frameOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    // A text of any length draws only what is in view; should even that fail, the box shows
    // its frame and the text stays whole.
    try {
        const QRect rect = textRect();
        painter.setClipRect(rect);
        const Piece piece = pieceFrom(m_first, viewLength(), true);
        const QPalette &colours = palette();
        painter.setPen(colours.color(QPalette::Text));
        QList<QTextLayout::FormatRange> selections;
        const qsizetype from = std::max(selectionStart(), piece.start);
        const qsizetype to = std::min(selectionEnd(), piece.end);
        if (hasSelectedText() && from < to) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(from - piece.start);
            range.length = static_cast<int>(to - from);
            if (!m_preedit.isEmpty() && m_cursor <= from)
                range.start += static_cast<int>(m_preedit.size());
            range.format.setBackground(colours.brush(QPalette::Highlight));
            range.format.setForeground(colours.brush(QPalette::HighlightedText));
            selections.append(range);
        }
        const QPointF origin(rect.x(), textTop());
        piece.layout->draw(&painter, origin, selections);
        const bool caretWanted = hasFocus() && m_caretShown && !hasSelectedText();
        if (caretWanted || m_dropPosition >= 0) {
            const qsizetype at = m_dropPosition >= 0 ? m_dropPosition : m_cursor;
            if (at >= piece.start && at <= piece.end) {
                int position = static_cast<int>(at - piece.start);
                if (m_dropPosition < 0 && !m_preedit.isEmpty())
                    position += m_preeditCursor;
                const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
                piece.layout->drawCursor(&painter, origin, position, std::max(width, 1));
            }
        }
    } catch (...) {
    }
}

void TextBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ensureCursorVisible();
}

void TextBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LayoutDirectionChange)
        ensureCursorVisible();
    QWidget::changeEvent(event);
}

bool TextBox::isAcceptableInput(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    // Ctrl with a letter is a command; Ctrl with Alt is AltGr on a German keyboard, which types.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool TextBox::handleKey(QKeyEvent *event)
{
    using Key = QKeySequence::StandardKey;
    const auto is = [event](Key key) { return event->matches(key); };
    const qsizetype length = m_text.size();
    // An arrow key ends a selection at its edge, except in Windows' keyboard scheme, where it
    // moves on from the caret; that scheme alone binds nothing to delete to the end of a line.
    const bool collapses = !QKeySequence::keyBindings(Key::DeleteEndOfLine).isEmpty();

    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
        // Left to the window too, as Qt's line edit does, for a default button of a dialog.
        return false;
    }
    if (is(Key::Undo)) {
        undo();
    } else if (is(Key::Redo)) {
        redo();
    } else if (is(Key::SelectAll)) {
        selectAll();
        updateSelectionClipboard();
    } else if (is(Key::Copy)) {
        copy();
    } else if (is(Key::Paste)) {
        paste();
    } else if (is(Key::Cut)) {
        cut();
    } else if (is(Key::DeleteEndOfLine)) {
        // What goes is kept in the clipboard, as a terminal's line editor does.
        setSelection(m_cursor, length - m_cursor);
        if (copied())
            removeSelection(Step::Deleting);
    } else if (is(Key::MoveToStartOfLine) || is(Key::MoveToStartOfBlock)
        || is(Key::MoveToStartOfDocument)) {
        userMovedCursor(0, false);
    } else if (is(Key::MoveToEndOfLine) || is(Key::MoveToEndOfBlock)
        || is(Key::MoveToEndOfDocument)) {
        userMovedCursor(length, false);
    } else if (is(Key::SelectStartOfLine) || is(Key::SelectStartOfBlock)
        || is(Key::SelectStartOfDocument)) {
        userMovedCursor(0, true);
    } else if (is(Key::SelectEndOfLine) || is(Key::SelectEndOfBlock)
        || is(Key::SelectEndOfDocument)) {
        userMovedCursor(length, true);
    } else if (is(Key::MoveToNextChar)) {
        userMovedCursor(
            collapses && hasSelectedText() ? selectionEnd() : nextCharacter(m_cursor), false);
    } else if (is(Key::MoveToPreviousChar)) {
        userMovedCursor(
            collapses && hasSelectedText() ? selectionStart() : previousCharacter(m_cursor), false);
    } else if (is(Key::SelectNextChar)) {
        userMovedCursor(nextCharacter(m_cursor), true);
    } else if (is(Key::SelectPreviousChar)) {
        userMovedCursor(previousCharacter(m_cursor), true);
    } else if (is(Key::MoveToNextWord)) {
        userMovedCursor(nextWord(m_cursor), false);
    } else if (is(Key::MoveToPreviousWord)) {
        userMovedCursor(previousWord(m_cursor), false);
    } else if (is(Key::SelectNextWord)) {
        userMovedCursor(nextWord(m_cursor), true);
    } else if (is(Key::SelectPreviousWord)) {
        userMovedCursor(previousWord(m_cursor), true);
    } else if (is(Key::Delete)) {
        if (hasSelectedText())
            removeSelection(Step::Deleting);
        else if (m_cursor < length)
            edit(m_cursor, nextCharacter(m_cursor), QString(), Step::Deleting);
    } else if (is(Key::DeleteEndOfWord)) {
        // The selection grows by the word, and all of it goes.
        moveCursor(nextWord(m_cursor), true);
        removeSelection(Step::Deleting);
    } else if (is(Key::DeleteStartOfWord)) {
        moveCursor(previousWord(m_cursor), true);
        removeSelection(Step::Deleting);
    } else if (is(Key::DeleteCompleteLine)) {
        selectAll();
        if (copied())
            removeSelection(Step::Deleting);
    } else if (event->key() == Qt::Key_Backspace
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelectedText()) {
            removeSelection(Step::Backspacing);
        } else if (m_cursor > 0) {
            // One code point back, so that a letter keeps its base when an accent goes.
            qsizetype start = m_cursor - 1;
            if (start > 0 && m_text.at(start).isLowSurrogate()
                && m_text.at(start - 1).isHighSurrogate())
                --start;
            edit(start, m_cursor, QString(), Step::Backspacing);
        }
    } else if (isAcceptableInput(event)) {
        insert(event->text());
    } else {
        return false;
    }
    return true;
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

bool TextBox::event(QEvent *event)
{
    // The keys of the box go to the box before any shortcut of the window, the same keys that
    // Qt's line edit takes; Alt with a letter stays the window's, for its buttons.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        using Key = QKeySequence::StandardKey;
        bool taken = false;
        for (const Key standard : { Key::Copy, Key::Paste, Key::Cut, Key::Redo, Key::Undo,
                 Key::MoveToNextWord, Key::MoveToPreviousWord, Key::MoveToStartOfLine,
                 Key::MoveToEndOfLine, Key::MoveToStartOfBlock, Key::MoveToEndOfBlock,
                 Key::MoveToStartOfDocument, Key::MoveToEndOfDocument, Key::SelectNextWord,
                 Key::SelectPreviousWord, Key::SelectStartOfLine, Key::SelectEndOfLine,
                 Key::SelectStartOfBlock, Key::SelectEndOfBlock, Key::SelectStartOfDocument,
                 Key::SelectAll, Key::SelectEndOfDocument, Key::DeleteCompleteLine })
            taken = taken || key->matches(standard);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (!taken
            && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier
                || modifiers == Qt::KeypadModifier)) {
            switch (key->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
                taken = true;
                break;
            default:
                taken = key->key() < Qt::Key_Escape;
            }
        }
        if (taken) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const QString &commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0 || !event->preeditString().isEmpty()) {
        qsizetype start = m_cursor;
        qsizetype end = m_cursor;
        if (hasSelectedText()) {
            start = selectionStart();
            end = selectionEnd();
        }
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            start = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_text.size());
            end = std::clamp<qsizetype>(start + event->replacementLength(), start, m_text.size());
        }
        if (!commit.isEmpty() || end > start) {
            m_preedit.clear();
            if (!edit(start, end, commit, Step::Typing)) {
                event->accept();
                return;
            }
        }
    }
    m_preedit = event->preeditString();
    m_preeditCursor = static_cast<int>(m_preedit.size());
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid()) {
                // Counted from the start of the preedit text.
                QTextLayout::FormatRange range;
                range.start = attribute.start;
                range.length = attribute.length;
                range.format = format;
                m_preeditFormats.append(range);
            }
        } else if (attribute.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            const qsizetype anchor = std::clamp<qsizetype>(attribute.start, 0, m_text.size());
            const qsizetype cursor =
                std::clamp<qsizetype>(attribute.start + attribute.length, 0, m_text.size());
            m_anchor = anchor;
            moveCursor(cursor, true);
        }
    }
    ensureCursorVisible();
    update();
    event->accept();
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const qsizetype start = std::max<qsizetype>(0, m_cursor - surroundingLength);
    const auto relative = [start](qsizetype position) {
        return static_cast<int>(std::clamp<qsizetype>(position - start, 0, 2 * surroundingLength));
    };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(cursorRect());
    case Qt::ImAnchorRectangle:
        return QRectF(cursorRect());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return relative(m_cursor);
    case Qt::ImAnchorPosition:
        return relative(m_anchor);
    case Qt::ImSurroundingText:
        return m_text.mid(start, 2 * surroundingLength);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImTextBeforeCursor:
        return m_text.mid(start, m_cursor - start);
    case Qt::ImTextAfterCursor:
        return m_text.mid(m_cursor, surroundingLength);
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_tripleClickTimer.isActive()
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    const qsizetype position = positionAt(point);
    if (event->modifiers() & Qt::ShiftModifier) {
        userMovedCursor(position, true);
    } else if (hasSelectedText() && position >= selectionStart() && position < selectionEnd()) {
        m_dragPending = true;
        m_dragStart = point;
    } else {
        moveCursor(position, false);
    }
    m_selecting = !m_dragPending;
}

void TextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (m_dragPending) {
        if ((point - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragPending = false;
            startDrag();
        }
        return;
    }
    if (m_selecting)
        moveCursor(dragPosition(point), true);
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (m_dragPending) {
            m_dragPending = false;
            moveCursor(positionAt(point), false);
        }
        m_selecting = false;
        updateSelectionClipboard();
    } else if (event->button() == Qt::MiddleButton
        && QGuiApplication::clipboard()->supportsSelection()) {
        const std::optional<QString> text =
            textOf(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
        if (!text)
            return;
        deselect();
        moveCursor(positionAt(point), false);
        if (!text->isEmpty()) {
            m_history->separate(this);
            edit(m_cursor, m_cursor, *text, Step::OwnStep);
        }
    } else {
        event->ignore();
    }
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragPending = false;
    m_selecting = false;
    selectWordAt(positionAt(event->position().toPoint()));
    updateSelectionClipboard();
    m_tripleClickPoint = event->position().toPoint();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
}

QMenu *TextBox::createStandardContextMenu()
{
    using Key = QKeySequence::StandardKey;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const bool selected = hasSelectedText();
    menu->addAction(withShortcut("&Undo", Key::Undo), this, &TextBox::undo)
        ->setEnabled(isUndoAvailable());
    menu->addAction(withShortcut("&Redo", Key::Redo), this, &TextBox::redo)
        ->setEnabled(isRedoAvailable());
    menu->addSeparator();
    menu->addAction(withShortcut("Cu&t", Key::Cut), this, &TextBox::cut)->setEnabled(selected);
    menu->addAction(withShortcut("&Copy", Key::Copy), this, &TextBox::copy)->setEnabled(selected);
    bool pasteable = true; // a text too large to look at is offered, and refused with a word
    try {
        pasteable = !QGuiApplication::clipboard()->text().isEmpty();
    } catch (const std::bad_alloc &) {
    }
    menu->addAction(withShortcut("&Paste", Key::Paste), this, &TextBox::paste)
        ->setEnabled(pasteable);
    menu->addAction(QCoreApplication::translate("QLineEdit", "Delete"), this,
            [this] { removeSelection(Step::OwnStep); })
        ->setEnabled(selected);
    menu->addSeparator();
    const bool everything = selectionStart() == 0 && selectionEnd() == m_text.size();
    menu->addAction(withShortcut("Select All", Key::SelectAll), this, &TextBox::selectAll)
        ->setEnabled(!m_text.isEmpty() && !everything);
    return menu;
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText())
        selectAll();
    restartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    m_preedit.clear();
    update();
    QWidget::focusOutEvent(event);
}

void TextBox::restartBlinking()
{
    m_caretShown = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
}

void TextBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        update(cursorRect());
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

std::unique_ptr<QMimeData> TextBox::mimeDataOfSelection() const
{
    auto mimeData = std::make_unique<QMimeData>();
    mimeData->setText(selectedText());
    return mimeData;
}

void TextBox::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataOfSelection().release());
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    // A move within the box took the text away itself, in its drop.
    if (action == Qt::MoveAction && drag->target() != this && end <= m_text.size()) {
        m_history->separate(this);
        edit(start, end, QString(), Step::OwnStep);
    }
}

void TextBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_dropPosition = dragPosition(event->position().toPoint());
    if (m_dropPosition < m_first || m_dropPosition > positionAt(textRect().topRight()))
        ensureCursorVisible();
    update();
    event->acceptProposedAction();
}

void TextBox::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropPosition = -1;
    update();
}

void TextBox::dropEvent(QDropEvent *event)
{
    qsizetype position = positionAt(event->position().toPoint());
    m_dropPosition = -1;
    const std::optional<QString> dropped = textOf(event->mimeData());
    if (!dropped) {
        event->ignore();
        update();
        return;
    }
    const QString &text = *dropped;
    const bool moveHere = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (moveHere && position >= selectionStart() && position <= selectionEnd()) {
        event->ignore();
        update();
        return;
    }
    m_history->separate(this);
    if (moveHere) {
        const qsizetype start = selectionStart();
        const qsizetype end = selectionEnd();
        if (!edit(start, end, QString(), Step::Typing))
            return;
        if (position > end)
            position -= end - start;
    }
    // Text moved or copied within the box stays selected; text from elsewhere goes in where the
    // caret is put, which an undo leaves there.
    if (event->source() != this)
        moveCursor(position, false);
    if (edit(position, position, text, Step::Typing)) {
        m_history->separate(this);
        if (event->source() == this) {
            m_anchor = position;
            update();
            emit selectionChanged();
        }
    }
    event->acceptProposedAction();
    if (!moveHere && event->source() == this)
        event->setDropAction(Qt::CopyAction);
}

void TextBox::notifyAccessibility(
    qsizetype position, const QString &removed, const QString &inserted)
{
    if (!QAccessible::isActive())
        return;
    const int at = accessibleOffset(position);
    const int cursor = accessibleOffset(m_cursor);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, at, inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, at, removed);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, at, removed, inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace window
