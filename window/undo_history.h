// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <deque>

namespace window {

// One replacement in a text: at position, removed gave way to inserted.
struct TextChange
{
    qsizetype position = 0;
    QString removed;
    QString inserted;
};

// Caret and anchor; the selection lies between them.
struct TextSelection
{
    qsizetype cursor = 0;
    qsizetype anchor = 0;
};

// What one undo takes back: the changes in the order they were made, with the selection before
// the first and after the last.
struct UndoStep
{
    const void *owner = nullptr;
    QList<TextChange> changes;
    TextSelection before;
    TextSelection after;
    std::size_t bytes = 0;
    bool undone = false;
    bool open = false;
};

// The undo and redo history of one or more text boxes, kept in the order the steps were made,
// within a bound on the memory of all of them together: a step that does not fit drops the
// oldest steps, of whichever box. Each box (its owner key) undoes and redoes only its own steps,
// and keeps at least its latest step, the one the user most likely wants back, whatever its
// size: such a step alone may take the history beyond its bound. What a step holds is counted
// as the heap holds it: its strings with their headers, its list of changes and its own place.
class UndoHistory
{
public:
    explicit UndoHistory(std::size_t boundBytes);

    // Adds change to the owner's open step, if it has one and merge is set, or as a step of its
    // own, and drops the owner's redo steps; older steps make room for it, oldest first. Throws
    // std::bad_alloc, having dropped no step but the owner's redo steps, where memory is lacking.
    void record(const void *owner, TextChange change, TextSelection before, TextSelection after,
        bool merge);
    // Closes the owner's open step, so that the next change starts a step of its own.
    void separate(const void *owner) noexcept;
    // Drops every step of the owner.
    void forget(const void *owner) noexcept;

    bool canUndo(const void *owner) const noexcept;
    bool canRedo(const void *owner) const noexcept;
    // The owner's step to take back, now marked undone, or null; the caller applies it.
    const UndoStep *undo(const void *owner) noexcept;
    // The owner's step to make again, now marked done, or null; the caller applies it.
    const UndoStep *redo(const void *owner) noexcept;

    std::size_t bytes() const noexcept { return m_bytes; }
    std::size_t boundBytes() const noexcept { return m_boundBytes; }

    // What the heap gives for a request of bytes, with its own bookkeeping.
    static std::size_t allocationBytes(std::size_t bytes) noexcept;
    // What change holds beyond its place in its step's list.
    static std::size_t bytesOf(const TextChange &change) noexcept;

private:
    static std::size_t listBytes(const QList<TextChange> &changes) noexcept;
    void dropRedo(const void *owner) noexcept;
    // Drops the oldest steps until the history fits in its bound, or until only steps are left
    // that stay whatever their size: each owner's latest step that can be undone.
    void makeRoom() noexcept;
    bool isLatestOfItsOwner(std::deque<UndoStep>::const_iterator step) const noexcept;

    std::deque<UndoStep> m_steps;
    std::size_t m_bytes = 0;
    std::size_t m_boundBytes;
};

} // namespace window
