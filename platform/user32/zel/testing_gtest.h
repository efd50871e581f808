// Ties the window system's test harness to GoogleTest: an unexpected modal window fails the
// running test. Include from test code and call once (e.g. from a test fixture's SetUp).
#pragma once
#include <gtest/gtest.h>

#include "zel/testing.h"

namespace zel::user::testing {

inline void FailOnUnexpectedModals() {
    SetUnexpectedModalReporter([](HWND, const std::string& what) { ADD_FAILURE() << what; });
}

}  // namespace zel::user::testing
