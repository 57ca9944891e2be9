// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Conversions made while a thread or the whole program ends. The paths through exit run in a
// child process (a death test) that writes "converted exactly" once every result matched.
//
// This file is a test program of its own: no conversion runs in it before a test starts, so
// that each child process makes its first conversion where the test says, after the handler
// or the object that converts at exit is set up. Set up first, that handler runs after
// anything that the first conversion leaves to be destroyed at exit.
#include "conversion/utf8_conversion.h"
#include "test_texts.h"

#include <atomic>
#include <chrono>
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

// Texts of several sizes with their UTF-8 forms from ICU, made on first use and never
// destroyed, so that a thread that still converts while the program ends finds them.
const std::vector<Sample> &samples()
{
    static const std::vector<Sample> *const made = new std::vector<Sample>([] {
        std::vector<Sample> list;
        for (std::u16string text : { std::u16string(testing_texts::presetText),
                 testing_texts::randomText(Alphabet::Bmp, 20000, 1),
                 testing_texts::randomText(Alphabet::Astral, 3000, 2),
                 testing_texts::randomText(Alphabet::Ascii, 70000, 3) }) {
            std::u16string form = testing_texts::oracleForm(text);
            list.push_back({ std::move(text), std::move(form) });
        }
        return list;
    }());
    return *made;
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

// Converts until the process ends; ends it with status 1 at the first wrong result.
[[noreturn]] void convertForever()
{
    while (true) {
        if (!convertsExactly())
            std::_Exit(1);
    }
}

struct ConvertsWhenDestroyed
{
    ConvertsWhenDestroyed() = default;
    ConvertsWhenDestroyed(const ConvertsWhenDestroyed &) = delete;
    ConvertsWhenDestroyed &operator=(const ConvertsWhenDestroyed &) = delete;
    ~ConvertsWhenDestroyed() { convertAndReport(); }
};

// The ending thread converts first, and the handler comes after.
TEST(ConversionAtExitDeathTest, FromTheDestructorOfAStaticObjectMadeAfterAConversion)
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

TEST(ConversionAtExitDeathTest, FromAnAtexitHandlerRegisteredAfterAConversion)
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

// The handler comes first, and the first conversion after it.
TEST(ConversionAtExitDeathTest, FromTheDestructorOfAStaticObjectMadeBeforeTheFirstConversion)
{
    EXPECT_EXIT(
        {
            samples();
            static const ConvertsWhenDestroyed converter;
            if (!convertsExactly())
                std::_Exit(1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "converted exactly");
}

TEST(ConversionAtExitDeathTest, FromAnAtexitHandlerRegisteredBeforeTheFirstConversion)
{
    EXPECT_EXIT(
        {
            samples();
            std::atexit(convertAndReport);
            if (!convertsExactly())
                std::_Exit(1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "converted exactly");
}

// A worker thread makes the first conversion and ends the program while the main thread goes
// on converting: the handlers of exit run on the worker.
TEST(ConversionAtExitDeathTest, WhileAWorkerThreadCallsExit)
{
    EXPECT_EXIT(
        {
            samples();
            std::atexit(convertAndReport);
            std::thread([] {
                if (!convertsExactly())
                    std::_Exit(1);
                std::exit(0);
            }).detach();
            convertForever();
        },
        testing::ExitedWithCode(0), "converted exactly");
}

// A detached thread still converts while main returns and the program's objects are
// destroyed around it.
TEST(ConversionAtExitDeathTest, WhileADetachedThreadConvertsAsMainReturns)
{
    EXPECT_EXIT(
        {
            samples();
            std::atexit(convertAndReport);
            static std::atomic<bool> converted = false;
            std::thread([] {
                if (!convertsExactly())
                    std::_Exit(1);
                converted = true;
                convertForever();
            }).detach();
            while (!converted)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // What returning from main does.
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
