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
// oldest steps, of whichever box. Each box (its owner key) undoes and redoes only its own steps.
class UndoHistory
{
public:
    explicit UndoHistory(std::size_t boundBytes);

    // Adds change to the owner's open step, if it has one and merge is set, or as a step of its
    // own, and drops the owner's redo steps. A change larger than the bound cannot be kept: the
    // owner's history is dropped instead, since older steps would no longer apply.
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

private:
    static std::size_t bytesOf(const TextChange &change) noexcept;
    void dropRedo(const void *owner) noexcept;
    void makeRoom(std::size_t bytes) noexcept;

    std::deque<UndoStep> m_steps;
    std::size_t m_bytes = 0;
    std::size_t m_boundBytes;
};

} // namespace window
