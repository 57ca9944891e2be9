// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Conversions made while a thread or the whole program ends. The paths through exit run in a
// child process (a death test) that writes "converted exactly" once every result matched.
#include "conversion/utf8_conversion.h"
#include "test_texts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using testing_texts::Alphabet;

struct Sample
{
    std::u16string text;
    std::u16string form;
};

// Texts of several sizes with their UTF-8 forms from ICU. Made on first use: a handler that
// is registered after that runs before they are destroyed.
const std::vector<Sample> &samples()
{
    static const std::vector<Sample> made = [] {
        std::vector<Sample> list;
        for (std::u16string text : { std::u16string(testing_texts::presetText),
                 testing_texts::randomText(Alphabet::Bmp, 20000, 1),
                 testing_texts::randomText(Alphabet::Astral, 3000, 2),
                 testing_texts::randomText(Alphabet::Ascii, 70000, 3) }) {
            std::u16string form = testing_texts::oracleForm(text);
            list.push_back({ std::move(text), std::move(form) });
        }
        return list;
    }();
    return made;
}

// Encodes every sample and decodes its form; whether every result is exact.
bool convertsExactly()
{
    bool exact = true;
    for (const Sample &sample : samples()) {
        exact = conversion::UTF8_Encode(sample.text) == sample.form && exact;
        exact = conversion::UTF8_Decode(sample.form) == sample.text && exact;
    }
    return exact;
}

void convertAndReport()
{
    std::fputs(convertsExactly() ? "converted exactly\n" : "converted wrongly\n", stderr);
}

struct ConvertsWhenDestroyed
{
    ConvertsWhenDestroyed() = default;
    ConvertsWhenDestroyed(const ConvertsWhenDestroyed &) = delete;
    ConvertsWhenDestroyed &operator=(const ConvertsWhenDestroyed &) = delete;
    ~ConvertsWhenDestroyed() { convertAndReport(); }
};

// Each case converts on the ending thread first, so that whatever that thread keeps for
// conversions exists when the thread or the program ends.
TEST(ConversionAtExitDeathTest, FromTheDestructorOfAStaticObject)
{
    EXPECT_EXIT(
        {
            if (!convertsExactly())
                std::_Exit(1);
            static const ConvertsWhenDestroyed converter;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "converted exactly");
}

TEST(ConversionAtExitDeathTest, FromAnAtexitHandler)
{
    EXPECT_EXIT(
        {
            if (!convertsExactly())
                std::_Exit(1);
            std::atexit(convertAndReport);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "converted exactly");
}

// The object is made before the thread's first conversion, so the thread's own state for
// conversions is destroyed first.
TEST(ConversionAtExitDeathTest, FromTheDestructorOfAThreadLocalObject)
{
    EXPECT_EXIT(
        {
            std::thread([] {
                thread_local const ConvertsWhenDestroyed converter;
                if (!convertsExactly())
                    std::_Exit(1);
            }).join();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "converted exactly");
}

TEST(ConversionOnThreads, ManyShortLivedThreadsConvertExactly)
{
    samples();
    std::atomic<int> wrong = 0;
    for (int round = 0; round < 25; ++round) {
        std::vector<std::thread> threads;
        for (int index = 0; index < 8; ++index) {
            threads.emplace_back([&wrong] {
                if (!convertsExactly())
                    ++wrong;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
