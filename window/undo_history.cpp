// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/undo_history.h"

#include <QArrayData>
#include <algorithm>
#include <iterator>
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

std::size_t UndoHistory::allocationBytes(std::size_t bytes) noexcept
{
    // As the common heaps do it: a word of bookkeeping, rounded up to 16 bytes, 32 at least.
    constexpr std::size_t granule = 16;
    return std::max<std::size_t>(
        2 * granule, (bytes + sizeof(std::size_t) + granule - 1) & ~(granule - 1));
}

namespace {

    std::size_t stringBytes(const QString &text) noexcept
    {
        // A string without characters shares Qt's static empty data.
        if (text.capacity() == 0)
            return 0;
        const auto units = static_cast<std::size_t>(text.capacity()) + 1; // and the final NUL
        return UndoHistory::allocationBytes(sizeof(QArrayData) + units * sizeof(char16_t));
    }

} // namespace

std::size_t UndoHistory::bytesOf(const TextChange &change) noexcept
{
    return stringBytes(change.removed) + stringBytes(change.inserted);
}

std::size_t UndoHistory::listBytes(const QList<TextChange> &changes) noexcept
{
    if (changes.capacity() == 0)
        return 0;
    return allocationBytes(
        sizeof(QArrayData) + static_cast<std::size_t>(changes.capacity()) * sizeof(TextChange));
}

void UndoHistory::record(
    const void *owner, TextChange change, TextSelection before, TextSelection after, bool merge)
{
    dropRedo(owner);
    const std::size_t bytes = bytesOf(change);
    const auto last = std::find_if(m_steps.rbegin(), m_steps.rend(),
        [owner](const UndoStep &step) { return step.owner == owner; });
    if (merge && last != m_steps.rend() && last->open) {
        // The list may grow into a new block; it is counted as it is after the change.
        const std::size_t listBefore = listBytes(last->changes);
        last->changes.append(std::move(change));
        last->after = after;
        const std::size_t added = bytes + listBytes(last->changes) - listBefore;
        last->bytes += added;
        m_bytes += added;
        // The step stays, as its owner's latest; older ones give way.
        makeRoom();
        return;
    }
    UndoStep step;
    step.owner = owner;
    step.changes.append(std::move(change));
    step.before = before;
    step.after = after;
    step.bytes = sizeof(UndoStep) + listBytes(step.changes) + bytes;
    step.open = true;
    separate(owner);
    m_steps.push_back(std::move(step));
    m_bytes += m_steps.back().bytes;
    makeRoom();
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

bool UndoHistory::isLatestOfItsOwner(std::deque<UndoStep>::const_iterator step) const noexcept
{
    // An owner's undone steps are always its latest ones, so the latest that can be undone is
    // the last that is not undone.
    if (step->undone)
        return false;
    return std::none_of(std::next(step), m_steps.cend(),
        [step](const UndoStep &later) { return later.owner == step->owner && !later.undone; });
}

void UndoHistory::makeRoom() noexcept
{
    auto oldest = m_steps.cbegin();
    while (oldest != m_steps.cend() && m_bytes > m_boundBytes) {
        if (isLatestOfItsOwner(oldest)) {
            ++oldest;
            continue;
        }
        // Redo steps apply only in their order: an owner that loses its oldest one loses all.
        if (oldest->undone) {
            const qsizetype index = oldest - m_steps.cbegin();
            dropRedo(oldest->owner);
            oldest = m_steps.cbegin() + index;
            continue;
        }
        m_bytes -= oldest->bytes;
        oldest = m_steps.erase(oldest);
    }
}

} // namespace window
