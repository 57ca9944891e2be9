// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// What the Google Benchmark programs share: inputs moved into the routines and the bytes a
// run counts.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench_runs {

// Inputs are moved into the routines, as the window does: copies are made ahead, enough for
// 16 MiB of runs, and remade with the clock stopped.
class InputPool
{
public:
    explicit InputPool(std::u16string input)
        : m_input(std::move(input))
        , m_copies(std::max<std::size_t>(1, (16u << 20) / (2 * m_input.size() + 1)))
    {
        refill();
    }

    std::u16string take(benchmark::State &state)
    {
        if (m_next == m_copies.size()) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
        return std::move(m_copies[m_next++]);
    }

private:
    void refill()
    {
        for (std::u16string &copy : m_copies)
            copy = m_input;
        m_next = 0;
    }

    std::u16string m_input;
    std::vector<std::u16string> m_copies;
    std::size_t m_next = 0;
};

// Counts bytes for each iteration of the run.
inline void finish(benchmark::State &state, std::size_t bytes)
{
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

} // namespace bench_runs
