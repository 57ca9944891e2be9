// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/text_box/line_layout.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace window {

namespace {

    // A grapheme is looked for within this many code units on either side of a position.
    constexpr qsizetype graphemeContext = 64;
    // A window of a text with tabs starts after a tab this near before it, where the line's
    // tab stops are its own.
    constexpr qsizetype tabReach = 4096;

    // The text as the line edit draws it: control characters and line breaks show as spaces.
    QString shown(QStringView text)
    {
        QString result = text.toString();
        for (QChar &c : result) {
            const char16_t unit = c.unicode();
            if ((unit < 0x20 && unit != u'\t') || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
                c = QLatin1Char(' ');
        }
        return result;
    }

    char32_t codePointAt(QStringView text, qsizetype position)
    {
        const char16_t unit = text[position].unicode();
        if (QChar::isHighSurrogate(unit) && position + 1 < text.size()
            && text[position + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(unit, text[position + 1].unicode());
        return unit;
    }

    bool splitsPair(QStringView text, qsizetype position)
    {
        return position > 0 && position < text.size() && text[position].isLowSurrogate()
            && text[position - 1].isHighSurrogate();
    }

    // Characters that give a line more than one bidi level.
    bool isComplex(char32_t c)
    {
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return false;
        }
    }

    // What the layout counts in a text: the characters that give a line more than one level,
    // and tabs.
    struct Counts
    {
        qsizetype complex = 0;
        qsizetype tabs = 0;
    };

    // The characters of the basic plane looked up once: 1 for a complex character, 2 for a
    // tab; a text of a million characters is counted in about a millisecond.
    const std::array<unsigned char, 0x10000> &unitClasses()
    {
        static const std::array<unsigned char, 0x10000> table = [] {
            std::array<unsigned char, 0x10000> classes {};
            classes[u'\t'] = 2;
            // Below the Hebrew block every character is of a left-to-right or neutral class.
            for (char32_t c = 0x0590; c < 0x10000; ++c)
                classes[c] = !QChar::isSurrogate(c) && isComplex(c) ? 1 : 0;
            return classes;
        }();
        return table;
    }

    // What units hold after the unit previous, with the unit next after them: a pair that
    // previous and the first unit make counts, and so does one that the last unit and next
    // make.
    Counts countsOf(char16_t previous, QStringView units, char16_t next = 0)
    {
        const std::array<unsigned char, 0x10000> &classes = unitClasses();
        Counts counts;
        const auto take = [&](char16_t unit) {
            const unsigned char kind = classes[unit];
            counts.complex += kind & 1;
            counts.tabs += kind >> 1;
            if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous)
                && isComplex(QChar::surrogateToUcs4(previous, unit)))
                ++counts.complex;
            previous = unit;
        };
        for (const QChar unit : units)
            take(unit.unicode());
        if (QChar::isLowSurrogate(next) && QChar::isHighSurrogate(previous)
            && isComplex(QChar::surrogateToUcs4(previous, next)))
            ++counts.complex;
        return counts;
    }

    bool isGraphemeBoundary(QStringView text, qsizetype position)
    {
        if (position <= 0 || position >= text.size())
            return true;
        if (splitsPair(text, position))
            return false;
        const qsizetype from = std::max<qsizetype>(0, position - graphemeContext);
        const qsizetype to = std::min(text.size(), position + graphemeContext);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + from, to - from);
        finder.setPosition(position - from);
        return finder.isAtBoundary();
    }

    qsizetype graphemeAtOrBefore(QStringView text, qsizetype position)
    {
        for (qsizetype at = position; at > position - graphemeContext; --at) {
            if (isGraphemeBoundary(text, at))
                return at;
        }
        // A grapheme longer than the context is cut, but never inside a surrogate pair.
        return splitsPair(text, position) ? position - 1 : position;
    }

    qsizetype graphemeAtOrAfter(QStringView text, qsizetype position)
    {
        for (qsizetype at = position; at < position + graphemeContext; ++at) {
            if (isGraphemeBoundary(text, at))
                return at;
        }
        return splitsPair(text, position) ? position + 1 : position;
    }

} // namespace

struct LineLayout::Piece
{
    qsizetype start = 0;
    qsizetype end = 0;
    // Where the preedit lies in the layout, or -1.
    int preeditAt = -1;
    int preeditLength = 0;
    QTextLayout layout;
    QTextLine line;
    qreal width = 0;
    mutable int height = -1;
};

LineLayout::LineLayout() = default;

LineLayout::~LineLayout() = default;

void LineLayout::setFont(const QFont &font)
{
    m_font = font;
    m_piece.reset();
}

void LineLayout::setWidth(int width)
{
    m_width = std::max(width, 0);
    m_piece.reset();
}

int LineLayout::margin() const { return 2 * QFontMetrics(m_font).height(); }

void LineLayout::findDirection(const QString &text)
{
    m_direction = Qt::LeftToRight;
    m_firstStrong = text.size();
    int isolates = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = i;
        const char32_t c = codePointAt(text, i);
        if (c > 0xFFFF)
            ++i;
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            isolates = std::max(isolates - 1, 0);
            break;
        case QChar::DirL:
            if (isolates == 0) {
                m_firstStrong = at;
                return;
            }
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0) {
                m_firstStrong = at;
                m_direction = Qt::RightToLeft;
                return;
            }
            break;
        default:
            break;
        }
    }
}

void LineLayout::restartFromTheStart(
    bool wasWindowed, Qt::LayoutDirection oldDirection, qsizetype length)
{
    // The line edit keeps its scroll offset, from the left end of the line, for a new text: it
    // is known here where the line was laid out whole and keeps its direction, at the end that
    // lies left, the text's start or, for right-to-left text, its end.
    if (!wasWindowed && !m_windowed)
        return;
    if (!wasWindowed && oldDirection == m_direction) {
        m_anchor = m_direction == Qt::LeftToRight ? 0 : length;
        return;
    }
    m_anchor = 0;
    m_shift = 0;
}

void LineLayout::replace(
    const QString &text, qsizetype position, QStringView removed, QStringView inserted)
{
    const qsizetype length = text.size();
    position = std::clamp<qsizetype>(position, 0, length);
    const qsizetype insertedEnd = std::min(length, position + inserted.size());
    const qsizetype oldLength = length - (insertedEnd - position) + removed.size();
    // The unit after the change is counted with it, so that a pair it makes or breaks is
    // counted once.
    const char16_t before = position > 0 ? text.at(position - 1).unicode() : 0;
    const char16_t after = insertedEnd < length ? text.at(insertedEnd).unicode() : 0;
    if (position == 0 && insertedEnd == length) {
        // A new text: what went is not looked at.
        const Counts counts = countsOf(0, text);
        m_complexCount = counts.complex;
        m_tabCount = counts.tabs;
    } else {
        const QStringView added = QStringView(text).mid(position, insertedEnd - position);
        const Counts gained = countsOf(before, added, after);
        const Counts lost = countsOf(before, removed, after);
        m_complexCount = std::max<qsizetype>(0, m_complexCount + gained.complex - lost.complex);
        m_tabCount = std::max<qsizetype>(0, m_tabCount + gained.tabs - lost.tabs);
    }
    const Qt::LayoutDirection oldDirection = m_direction;
    if (position <= m_firstStrong + 1)
        findDirection(text);
    else
        m_firstStrong = std::min(m_firstStrong, length);

    const bool wasWindowed = m_windowed;
    std::unique_ptr<Piece> old = std::move(m_piece);
    const qreal oldViewLeft = old ? viewLeft(*old) : 0;
    m_windowed = length > wholeLineLength;
    // The line edit keeps its scroll offset from the line's left end, so the text between that
    // end and the change stays where it is: the text before the change in left-to-right text,
    // the text after it in right-to-left text.
    if (!wasWindowed && !m_windowed)
        return;
    if (m_direction != oldDirection || !m_preedit.isEmpty()) {
        restartFromTheStart(wasWindowed, oldDirection, length);
        return;
    }
    const qsizetype removedEnd = position + removed.size();
    const qsizetype shift = (insertedEnd - position) - removed.size();
    if (!old && wasWindowed) {
        // Nothing was laid out since the last change: the anchor moves with its text.
        if (m_direction == Qt::LeftToRight ? m_anchor <= position : m_anchor < position)
            return;
        if (m_anchor >= removedEnd) {
            m_anchor += shift;
            return;
        }
    }
    if (!old) {
        restartFromTheStart(wasWindowed, oldDirection, length);
        return;
    }
    qsizetype anchor = 0;
    qsizetype oldAnchor = 0;
    if (m_direction == Qt::LeftToRight) {
        anchor = oldAnchor = windowStartBefore(text, position);
    } else {
        anchor = windowStartAfter(text, insertedEnd);
        oldAnchor = anchor - shift;
    }
    if (oldAnchor < old->start || (oldAnchor >= old->end && old->end != oldLength)) {
        restartFromTheStart(wasWindowed, oldDirection, length);
        return;
    }
    // A line laid out whole takes the anchor's place in it when it is laid out.
    m_shift = oldViewLeft - old->line.cursorToX(local(*old, oldAnchor));
    m_anchor = anchor;
}

void LineLayout::setPreedit(const QString &text, qsizetype position, const QString &preedit,
    int cursor, const QList<QTextLayout::FormatRange> &formats)
{
    m_preedit = preedit;
    m_preeditPosition = preedit.isEmpty() ? -1 : std::clamp<qsizetype>(position, 0, text.size());
    const qsizetype length = preedit.size();
    m_preeditCursor = static_cast<int>(std::clamp<qsizetype>(cursor, 0, length));
    m_preeditFormats.clear();
    for (const QTextLayout::FormatRange &format : formats) {
        // Ranges come from the input method: computed wide, clipped to the preedit.
        const qsizetype start = std::clamp<qsizetype>(format.start, 0, length);
        const qsizetype end =
            std::clamp<qsizetype>(qsizetype { format.start } + format.length, start, length);
        if (end > start) {
            QTextLayout::FormatRange clipped = format;
            clipped.start = static_cast<int>(start);
            clipped.length = static_cast<int>(end - start);
            m_preeditFormats.append(clipped);
        }
    }
    m_piece.reset();
}

bool LineLayout::isStrongOfTheParagraph(QChar::Direction direction) const noexcept
{
    return m_direction == Qt::LeftToRight ? direction == QChar::DirL
                                          : direction == QChar::DirR || direction == QChar::DirAL;
}

bool LineLayout::isWindowStart(const QString &text, qsizetype position) const
{
    if (position <= 0 || position >= text.size())
        return true;
    if (m_complexCount == 0)
        return isGraphemeBoundary(text, position);
    if (splitsPair(text, position))
        return false;
    return isStrongOfTheParagraph(QChar::direction(codePointAt(text, position)))
        && isGraphemeBoundary(text, position);
}

bool LineLayout::isWindowEnd(const QString &text, qsizetype position) const
{
    if (position <= 0 || position >= text.size())
        return true;
    if (m_complexCount == 0)
        return isGraphemeBoundary(text, position);
    if (splitsPair(text, position))
        return false;
    // The marks after a character take its class; the boundary, dearer to find, is looked for
    // only after a strong character.
    qsizetype at = position;
    for (qsizetype steps = 0; at > 0 && steps < graphemeContext; ++steps) {
        qsizetype start = at - 1;
        if (splitsPair(text, start))
            --start;
        const QChar::Direction direction = QChar::direction(codePointAt(text, start));
        if (direction != QChar::DirNSM)
            return isStrongOfTheParagraph(direction) && isGraphemeBoundary(text, position);
        at = start;
    }
    return false;
}

qsizetype LineLayout::windowStartBefore(const QString &text, qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (m_complexCount == 0) {
        // Every tab ends at a tab stop, so the stops after it are the whole line's.
        if (m_tabCount > 0) {
            const qsizetype from = std::max<qsizetype>(0, position - tabReach);
            const qsizetype tab =
                QStringView(text).mid(from, position - from).lastIndexOf(QLatin1Char('\t'));
            if (tab >= 0)
                return from + tab + 1;
        }
        return graphemeAtOrBefore(text, position);
    }
    const qsizetype limit = std::max<qsizetype>(0, position - maxWindowLength);
    for (qsizetype at = position; at > limit; --at) {
        if (isWindowStart(text, at))
            return at;
    }
    return graphemeAtOrBefore(text, limit);
}

qsizetype LineLayout::firstAfter(const QString &text, qsizetype position,
    bool (LineLayout::*isCut)(const QString &, qsizetype) const) const
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (m_complexCount == 0)
        return graphemeAtOrAfter(text, position);
    const qsizetype limit = std::min(text.size(), position + maxWindowLength);
    for (qsizetype at = position; at < limit; ++at) {
        if ((this->*isCut)(text, at))
            return at;
    }
    return graphemeAtOrAfter(text, limit);
}

qsizetype LineLayout::windowStartAfter(const QString &text, qsizetype position) const
{
    return firstAfter(text, position, &LineLayout::isWindowStart);
}

qsizetype LineLayout::windowEndAfter(const QString &text, qsizetype position) const
{
    return firstAfter(text, position, &LineLayout::isWindowEnd);
}

std::unique_ptr<LineLayout::Piece> LineLayout::layOut(
    const QString &text, qsizetype start, qsizetype end) const
{
    auto piece = std::make_unique<Piece>();
    piece->start = start;
    piece->end = end;
    piece->layout.setText(shown(QStringView(text).mid(start, end - start)));
    piece->layout.setFont(m_font);
    QTextOption option;
    // A window takes the direction of the whole paragraph, which its own text may not show.
    option.setTextDirection(m_windowed ? m_direction : Qt::LayoutDirectionAuto);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    piece->layout.setTextOption(option);
    if (!m_preedit.isEmpty() && m_preeditPosition >= start && m_preeditPosition <= end) {
        const int at = static_cast<int>(m_preeditPosition - start);
        piece->layout.setPreeditArea(at, m_preedit);
        QList<QTextLayout::FormatRange> formats = m_preeditFormats;
        for (QTextLayout::FormatRange &format : formats)
            format.start += at;
        piece->layout.setFormats(formats);
        piece->preeditAt = at;
        piece->preeditLength = static_cast<int>(m_preedit.size());
    }
    piece->layout.beginLayout();
    piece->line = piece->layout.createLine();
    piece->layout.endLayout();
    piece->width = piece->line.isValid() ? piece->line.naturalTextWidth() : 0;
    return piece;
}

std::unique_ptr<LineLayout::Piece> LineLayout::pieceAround(
    const QString &text, qsizetype position, qreal left, qreal right) const
{
    const qsizetype length = text.size();
    const bool rightToLeft = m_direction == Qt::RightToLeft;
    // A character takes at least a pixel or so; the side that lacks room grows.
    qsizetype leftUnits = static_cast<qsizetype>(std::max<qreal>(left, 0)) + graphemeContext;
    qsizetype rightUnits = static_cast<qsizetype>(std::max<qreal>(right, 0)) + graphemeContext;
    for (;;) {
        const qsizetype before = rightToLeft ? rightUnits : leftUnits;
        const qsizetype after = rightToLeft ? leftUnits : rightUnits;
        const qsizetype start = windowStartBefore(text, std::max<qsizetype>(0, position - before));
        const qsizetype end = windowEndAfter(text, std::min(length, position + after));
        std::unique_ptr<Piece> piece = layOut(text, start, end);
        const qreal x = piece->line.cursorToX(local(*piece, position));
        const bool leftDone = atLeftEnd(*piece, length) || x >= left;
        const bool rightDone = atRightEnd(*piece, length) || piece->width - x >= right;
        if ((leftDone && rightDone) || end - start >= maxWindowLength)
            return piece;
        if (!leftDone)
            leftUnits *= 2;
        if (!rightDone)
            rightUnits *= 2;
    }
}

const LineLayout::Piece &LineLayout::piece(const QString &text, qreal from, qreal to) const
{
    const qsizetype length = text.size();
    if (!m_windowed) {
        if (!m_piece) {
            m_piece = layOut(text, 0, length);
            if (m_anchor != 0) {
                m_shift += m_piece->line.cursorToX(local(*m_piece, m_anchor));
                m_anchor = 0;
            }
        }
        return *m_piece;
    }
    const int room = margin();
    if (m_piece && m_anchor >= m_piece->start
        && (m_anchor < m_piece->end || m_piece->end == length)) {
        const qreal left = viewLeft(*m_piece);
        if ((atLeftEnd(*m_piece, length) || left + from - room >= 0)
            && (atRightEnd(*m_piece, length) || left + to + room <= m_piece->width))
            return *m_piece;
    }
    m_piece = pieceAround(text, m_anchor, room - m_shift - from, m_shift + to + room);
    return *m_piece;
}

int LineLayout::local(const Piece &piece, qsizetype position) const
{
    qsizetype at = std::clamp<qsizetype>(position, piece.start, piece.end) - piece.start;
    if (piece.preeditAt >= 0 && at > piece.preeditAt)
        at += piece.preeditLength;
    return static_cast<int>(at);
}

int LineLayout::localCursor(const Piece &piece, qsizetype cursor) const
{
    const int at = local(piece, cursor);
    return piece.preeditAt >= 0 && at == piece.preeditAt ? at + m_preeditCursor : at;
}

qreal LineLayout::anchorX(const Piece &piece) const
{
    return m_windowed ? piece.line.cursorToX(local(piece, m_anchor)) : 0;
}

bool LineLayout::atLeftEnd(const Piece &piece, qsizetype length) const
{
    if (!m_windowed)
        return true;
    return m_direction == Qt::LeftToRight ? piece.start == 0 : piece.end == length;
}

bool LineLayout::atRightEnd(const Piece &piece, qsizetype length) const
{
    if (!m_windowed)
        return true;
    return m_direction == Qt::LeftToRight ? piece.end == length : piece.start == 0;
}

void LineLayout::scrollTo(const QString &text, qsizetype cursor)
{
    const qsizetype length = text.size();
    cursor = std::clamp<qsizetype>(cursor, 0, length);
    const int width = m_width;
    const Piece &current = piece(text);
    if (m_windowed
        && !(cursor >= current.start && (cursor < current.end || current.end == length))) {
        // The caret is far from the view: it comes in at the edge it lies beyond.
        const bool beyondRight = (cursor > m_anchor) == (m_direction == Qt::LeftToRight);
        m_piece = pieceAround(text, cursor, width + margin(), width + margin());
        m_anchor = m_piece->start;
        const int cix = qRound(m_piece->line.cursorToX(localCursor(*m_piece, cursor)));
        m_shift = (beyondRight ? cix - width + 1 : cix) - anchorX(*m_piece);
        return;
    }

    const Piece &shown = current;
    const int cix = qRound(shown.line.cursorToX(localCursor(shown, cursor)));
    const bool leftEnd = atLeftEnd(shown, length);
    const bool rightEnd = atRightEnd(shown, length);
    const int widthUsed = qRound(shown.width) + 1;
    qreal hscroll = std::round(viewLeft(shown));
    if (leftEnd && rightEnd && widthUsed <= width) {
        hscroll = m_direction == Qt::RightToLeft && length > 0 ? widthUsed - width + 1 : 0;
    } else if (cix - hscroll >= width) {
        hscroll = cix - width + 1;
    } else if (cix - hscroll < 0 && (!rightEnd || hscroll < widthUsed)) {
        hscroll = cix;
    } else if (rightEnd && widthUsed - hscroll < width) {
        hscroll = widthUsed - width + 1;
    } else if (leftEnd) {
        hscroll = std::max<qreal>(0, hscroll);
    }
    if (!m_windowed) {
        m_shift = hscroll;
        return;
    }
    // The anchor moves to the caret, so that the next window is laid out around what is in view.
    const qsizetype anchor = std::clamp(windowStartBefore(text, cursor), shown.start, shown.end);
    if (anchor < shown.end || shown.end == length) {
        m_anchor = anchor;
        m_shift = hscroll - shown.line.cursorToX(local(shown, anchor));
    } else {
        m_shift = hscroll - anchorX(shown);
    }
}

int LineLayout::cursorX(const QString &text, qsizetype cursor) const
{
    const Piece &shown = piece(text);
    const int scroll = qRound(viewLeft(shown));
    if (cursor < shown.start || cursor > shown.end) {
        const bool right = (cursor > shown.end) == (m_direction == Qt::LeftToRight);
        return right ? m_width + margin() : -margin();
    }
    return qRound(shown.line.cursorToX(localCursor(shown, cursor))) - scroll;
}

qsizetype LineLayout::positionAt(const QString &text, qreal x, QTextLine::CursorPosition kind) const
{
    // Far beyond the box the pointer counts as a few widths away.
    x = std::clamp<qreal>(x, -4.0 * m_width, 5.0 * m_width);
    const Piece &shown = piece(text, std::min<qreal>(x, 0), std::max<qreal>(x, m_width));
    const int scroll = qRound(viewLeft(shown));
    qsizetype at = shown.line.xToCursor(scroll + x, kind);
    if (shown.preeditAt >= 0 && at > shown.preeditAt)
        at = std::max<qsizetype>(shown.preeditAt, at - shown.preeditLength);
    return std::clamp(shown.start + at, shown.start, shown.end);
}

bool LineLayout::characterEdges(
    const QString &text, qsizetype position, qreal &left, qreal &right) const
{
    const Piece &shown = piece(text);
    if (position < shown.start || position >= shown.end)
        return false;
    const int at = local(shown, position);
    const qreal leading = shown.line.cursorToX(at, QTextLine::Leading);
    const qreal trailing = shown.line.cursorToX(at, QTextLine::Trailing);
    const int scroll = qRound(viewLeft(shown));
    left = std::min(leading, trailing) - scroll;
    right = std::max(leading, trailing) - scroll;
    return true;
}

int LineLayout::textHeight(const QString &text) const
{
    const Piece &shown = piece(text);
    if (shown.height < 0) {
        const QFontMetrics metrics(m_font);
        const QString measured = text.mid(shown.start, shown.end - shown.start) + m_preedit;
        shown.height = std::max(metrics.boundingRect(measured).height(), metrics.height());
    }
    return shown.height;
}

qreal LineLayout::ascent(const QString &text) const { return piece(text).line.ascent(); }

qreal LineLayout::lineHeight(const QString &text) const { return piece(text).line.height(); }

void LineLayout::draw(QPainter *painter, QPoint topLeft, const QRect &clip, const QString &text,
    qsizetype selectionStart, qsizetype selectionEnd, const QBrush &highlight,
    const QBrush &highlightedText, qsizetype cursor, int cursorWidth) const
{
    const Piece &shown = piece(text);
    const QPointF origin(topLeft.x() - qRound(viewLeft(shown)), topLeft.y());
    QList<QTextLayout::FormatRange> selections;
    const qsizetype from = std::max(selectionStart, shown.start);
    const qsizetype to = std::min(selectionEnd, shown.end);
    if (from < to) {
        QTextLayout::FormatRange range;
        range.start = local(shown, from);
        range.length = local(shown, to) - range.start;
        range.format.setBackground(highlight);
        range.format.setForeground(highlightedText);
        selections.append(range);
    }
    shown.layout.draw(painter, origin, selections, clip);
    if (cursor >= shown.start && cursor <= shown.end)
        shown.layout.drawCursor(painter, origin, localCursor(shown, cursor), cursorWidth);
}

} // namespace window
