// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/undo_history.h"

#include <algorithm>
#include <utility>

namespace window {

// Keeps the steps of all owners in one deque, oldest first, with m_bytes as the running sum of
// their sizes. Recording clears the owner's redo steps, evicts old steps, then extends the open
// step or appends a new one. Undo and redo only flip a flag and leave the step in place, so the
// pointer they return refers into the deque and must be used before a later record() or forget()
// can erase that step.
UndoHistory::UndoHistory(std::size_t boundBytes)
    : m_boundBytes(boundBytes)
{
}

std::size_t UndoHistory::bytesOf(const TextChange &change) noexcept
{
    // Sizes count UTF-16 units: replacing "ab" with "cde" costs 5 * 2 = 10 bytes on top of the
    // struct.
    return sizeof(TextChange)
        + static_cast<std::size_t>(change.removed.size() + change.inserted.size())
        * sizeof(char16_t);
}

void UndoHistory::record(
    const void *owner, TextChange change, TextSelection before, TextSelection after, bool merge)
{
    // Must come before the append: a done step placed behind undone ones would break the order
    // that undo() and redo() search by.
    dropRedo(owner);
    const std::size_t bytes = bytesOf(change);
    if (bytes > m_boundBytes) {
        forget(owner);
        return;
    }
    makeRoom(bytes);
    // Searched only after makeRoom(), which may have evicted the owner's open step; the change
    // then starts a new one.
    const auto last = std::find_if(m_steps.rbegin(), m_steps.rend(),
        [owner](const UndoStep &step) { return step.owner == owner; });
    if (merge && last != m_steps.rend() && last->open) {
        last->changes.append(std::move(change));
        last->after = after;
        last->bytes += bytes;
    } else {
        // Leaves at most one open step per owner, the newest.
        separate(owner);
        UndoStep step;
        step.owner = owner;
        step.changes.append(std::move(change));
        step.before = before;
        step.after = after;
        step.bytes = sizeof(UndoStep) + bytes;
        step.open = true;
        m_steps.push_back(std::move(step));
        m_bytes += sizeof(UndoStep);
    }
    // With the overhead added above, a new step raises m_bytes by exactly step.bytes, the amount
    // its removal subtracts.
    m_bytes += bytes;
}

void UndoHistory::separate(const void *owner) noexcept
{
    for (UndoStep &step : m_steps) {
        if (step.owner == owner)
            step.open = false;
    }
}

void UndoHistory::forget(const void *owner) noexcept
{
    std::erase_if(m_steps, [this, owner](const UndoStep &step) {
        if (step.owner != owner)
            return false;
        m_bytes -= step.bytes;
        return true;
    });
}

bool UndoHistory::canUndo(const void *owner) const noexcept
{
    return std::any_of(m_steps.begin(), m_steps.end(),
        [owner](const UndoStep &step) { return step.owner == owner && !step.undone; });
}

bool UndoHistory::canRedo(const void *owner) const noexcept
{
    return std::any_of(m_steps.begin(), m_steps.end(),
        [owner](const UndoStep &step) { return step.owner == owner && step.undone; });
}

const UndoStep *UndoHistory::undo(const void *owner) noexcept
{
    // An owner's undone steps are always its latest ones.
    const auto step = std::find_if(m_steps.rbegin(), m_steps.rend(),
        [owner](const UndoStep &each) { return each.owner == owner && !each.undone; });
    if (step == m_steps.rend())
        return nullptr;
    step->undone = true;
    // redo() does not reopen it, so a change recorded after a redo starts its own step.
    step->open = false;
    return &*step;
}

const UndoStep *UndoHistory::redo(const void *owner) noexcept
{
    // Searches forwards, unlike undo(): with A, B, C made and C, then B undone, B is the next to
    // redo.
    const auto step = std::find_if(m_steps.begin(), m_steps.end(),
        [owner](const UndoStep &each) { return each.owner == owner && each.undone; });
    if (step == m_steps.end())
        return nullptr;
    step->undone = false;
    return &*step;
}

void UndoHistory::dropRedo(const void *owner) noexcept
{
    std::erase_if(m_steps, [this, owner](const UndoStep &step) {
        if (step.owner != owner || !step.undone)
            return false;
        m_bytes -= step.bytes;
        return true;
    });
}

void UndoHistory::makeRoom(std::size_t bytes) noexcept
{
    // Reserves the overhead of a new step even if the change ends up merged.
    while (!m_steps.empty() && m_bytes + bytes + sizeof(UndoStep) > m_boundBytes) {
        const UndoStep &oldest = m_steps.front();
        // Redo steps apply only in their order: an owner that loses its oldest one loses all.
        if (oldest.undone) {
            // Erases at least the front step, so the loop advances, but leaves oldest dangling.
            dropRedo(oldest.owner);
            continue;
        }
        m_bytes -= oldest.bytes;
        m_steps.pop_front();
    }
}

} // namespace window
