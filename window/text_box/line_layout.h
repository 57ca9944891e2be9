// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QTextLine>
#include <memory>

class QPainter;

namespace window {

// The one line of a text box, laid out and scrolled as Qt's line edit lays out and scrolls its
// text: the paragraph's direction from its first strong character, right-to-left text aligned to
// the right while it fits, control characters shown as spaces, and the scroll offset kept from
// one call to the next by the line edit's rules (the caret stays in view, a text that ends left
// of the right edge moves back to it).
//
// A text of up to wholeLineLength code units is laid out whole, by one QTextLayout, so that
// everything the box shows is the line edit's by construction. A longer text is laid out in a
// window around what is in view, by Qt's own bidi algorithm and shaping: a logical range whose
// ends lie where the paragraph's own direction holds (before, and after, a strong character of
// that direction, on grapheme boundaries), so that it is contiguous in visual order and its
// characters take the bidi levels they have in the whole line; it is grown until it covers the box
// and a margin beyond each edge, so that no cluster or joining form cut at its ends comes into
// view. A text without right-to-left characters may be cut at any grapheme boundary, and after a
// tab, where the tab stops are the whole line's. The paragraph's direction and whether the text
// has right-to-left characters come from one pass over the text, kept up to date by each change.
// The windows go on where the line edit's whole line ends: it places no glyph beyond 2^23
// pixels.
//
// Where the windowed line differs from the line edit:
// - the scroll offset is kept relative to the window, so the fraction of a pixel by which the
//   whole line's glyphs lie from the window's may move the text by up to a pixel;
// - tab stops count from the window's start where no tab lies within 4,096 code units before it,
//   and always in a text with right-to-left characters;
// - the height that centres the text vertically is that of the characters in the window, not of
//   the whole text;
// - a text with explicit direction controls (embeddings, overrides, isolates) is cut as if they
//   were not there, so a control whose effect reaches beyond the window loses it;
// - a right-to-left text that runs longer than maxWindowLength code units without a strong
//   character of the paragraph's direction is cut there all the same.
//
// The layout keeps no copy of the text: every call gets the box's text as it is, and every change
// of it is told through replace.
class LineLayout
{
public:
    // Up to this length the line is laid out whole: one layout of it costs about a millisecond,
    // as each question put to it does (the line edit asks several for a click).
    static constexpr qsizetype wholeLineLength = 10'000;
    // A window grows no longer than this.
    static constexpr qsizetype maxWindowLength = 1 << 13;

    LineLayout();
    ~LineLayout();
    LineLayout(const LineLayout &) = delete;
    LineLayout &operator=(const LineLayout &) = delete;

    void setFont(const QFont &font);
    // The width of the room for the text, the line edit's line rectangle.
    void setWidth(int width);
    int width() const noexcept { return m_width; }

    // text is the box's text after removed was replaced by inserted at position.
    void replace(
        const QString &text, qsizetype position, QStringView removed, QStringView inserted);
    // The input method's text shown at position, its caret and its formats (counted from its
    // start; clipped here to the preedit).
    void setPreedit(const QString &text, qsizetype position, const QString &preedit, int cursor,
        const QList<QTextLayout::FormatRange> &formats);

    // The paragraph's direction, as the line edit takes it: right to left where the first strong
    // character outside isolates is.
    Qt::LayoutDirection direction() const noexcept { return m_direction; }
    // Whether no character of the text takes another bidi level than the first: the line may
    // be cut into windows anywhere between graphemes.
    bool singleLevel() const noexcept { return m_complexCount == 0; }

    // Scrolls as the line edit does before it paints, for the caret at cursor.
    void scrollTo(const QString &text, qsizetype cursor);
    // The caret's x in the line rectangle, as the line edit rounds it; with a preedit, its caret.
    int cursorX(const QString &text, qsizetype cursor) const;
    // The position nearest to x in the line rectangle.
    qsizetype positionAt(const QString &text, qreal x,
        QTextLine::CursorPosition kind = QTextLine::CursorBetweenCharacters) const;
    // The left and right edge of the character at position in the line rectangle; false where it
    // is not in the window.
    bool characterEdges(const QString &text, qsizetype position, qreal &left, qreal &right) const;
    // The height of the text's line, which the box centres: that of the font, or more for glyphs
    // that reach beyond it.
    int textHeight(const QString &text) const;
    // The ascent and height of the laid-out line, which may exceed the font's where glyphs of
    // another font stand in.
    qreal ascent(const QString &text) const;
    qreal lineHeight(const QString &text) const;

    // Draws the text with the selection from selectionStart to selectionEnd and, where cursor is
    // not negative, the caret of cursorWidth there; topLeft is the line rectangle's corner.
    void draw(QPainter *painter, QPoint topLeft, const QRect &clip, const QString &text,
        qsizetype selectionStart, qsizetype selectionEnd, const QBrush &highlight,
        const QBrush &highlightedText, qsizetype cursor, int cursorWidth) const;

private:
    struct Piece;

    // The piece that covers the view from x = from to x = to (in the line rectangle) and a
    // margin beyond, laid out anew where the last one does not.
    const Piece &piece(const QString &text, qreal from, qreal to) const;
    const Piece &piece(const QString &text) const { return piece(text, 0, m_width); }
    std::unique_ptr<Piece> layOut(const QString &text, qsizetype start, qsizetype end) const;
    // A piece with position in it and at least left and right pixels beside it, or the ends of
    // the text.
    std::unique_ptr<Piece> pieceAround(
        const QString &text, qsizetype position, qreal left, qreal right) const;
    // Whether a character of the direction is a strong one of the paragraph's own direction.
    bool isStrongOfTheParagraph(QChar::Direction direction) const noexcept;
    bool isWindowStart(const QString &text, qsizetype position) const;
    bool isWindowEnd(const QString &text, qsizetype position) const;
    qsizetype windowStartBefore(const QString &text, qsizetype position) const;
    // The first position from position on (within maxWindowLength, else the grapheme boundary
    // there) at which isCut holds; in text without complex characters, any grapheme boundary.
    qsizetype firstAfter(const QString &text, qsizetype position,
        bool (LineLayout::*isCut)(const QString &, qsizetype) const) const;
    qsizetype windowStartAfter(const QString &text, qsizetype position) const;
    qsizetype windowEndAfter(const QString &text, qsizetype position) const;
    // Where position lies in the piece's layout, after the preedit where it follows it.
    int local(const Piece &piece, qsizetype position) const;
    int localCursor(const Piece &piece, qsizetype cursor) const;
    qreal anchorX(const Piece &piece) const;
    qreal viewLeft(const Piece &piece) const { return anchorX(piece) + m_shift; }
    bool atLeftEnd(const Piece &piece, qsizetype length) const;
    bool atRightEnd(const Piece &piece, qsizetype length) const;
    void findDirection(const QString &text);
    // The view starts again from the text's start, with the scroll offset of the line edit's
    // rules where it is known.
    void restartFromTheStart(bool wasWindowed, Qt::LayoutDirection oldDirection, qsizetype length);
    int margin() const;

    QFont m_font;
    int m_width = 0;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    bool m_windowed = false;
    // Code units (or pairs) of right-to-left characters and direction controls in the text.
    qsizetype m_complexCount = 0;
    qsizetype m_tabCount = 0;
    // Where the paragraph's first strong character lies, or the text's length.
    qsizetype m_firstStrong = 0;

    QString m_preedit;
    qsizetype m_preeditPosition = -1;
    int m_preeditCursor = 0;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    // The view: its left edge lies m_shift pixels right of the x of m_anchor in the piece.
    // A line laid out whole after a window takes the anchor's place when it is laid out.
    mutable qsizetype m_anchor = 0;
    mutable qreal m_shift = 0;
    mutable std::unique_ptr<Piece> m_piece;
};

} // namespace window
