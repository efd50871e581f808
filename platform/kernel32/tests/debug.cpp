/*
 * Checks that debug text from the Windows calls and from the kernel's own output joins one
 * capture, split at newlines, even with several threads writing.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "zel/debug.h"

using Lines = std::vector<std::string>;

TEST(DebugOutput, CapturesLines) {
    zel::debug::Clear();
    OutputDebugStringA("one\n");
    OutputDebugStringW(u"two\r\n");
    OutputDebugStringA("thr");
    OutputDebugStringA("ee\nfour");
    // Without a newline this extends "four"; the euro sign becomes three UTF-8 bytes.
    OutputDebugStringA("\x80");  // code page 1252 text arrives as UTF-8
    EXPECT_EQ(zel::debug::CapturedLines(), (Lines{"one", "two", "three", "four\xe2\x82\xac"}));
    // Reading the capture did not close the unfinished line.
    zel::debug::Output("from the kernel\n");
    EXPECT_EQ(zel::debug::CapturedLines().back(),
              "four\xe2\x82\xac"
              "from the kernel");
    zel::debug::Clear();
    EXPECT_TRUE(zel::debug::CapturedLines().empty());
}

TEST(DebugOutput, ThreadsDoNotTearLines) {
    zel::debug::Clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::string line = "thread " + std::to_string(t) + "\n";
            for (int i = 0; i < 200; ++i) OutputDebugStringA(line.c_str());
        });
    for (auto& thread : threads) thread.join();
    Lines lines = zel::debug::CapturedLines();
    // Four threads write 200 lines each.
    EXPECT_EQ(lines.size(), 800u);
    for (const auto& line : lines)
        EXPECT_TRUE(line.size() == 8 && line.starts_with("thread ")) << line;
}
