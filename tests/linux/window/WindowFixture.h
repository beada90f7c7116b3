#pragma once
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QTest>
#include <memory>

#include "FakeLine.h"
#include "QtPrint.h"
#include "linux/window/MainForm.h"

namespace varnok::test {

// How long a test waits for what the window manager does for a window
// (framing it, moving it): long, since on a busy machine the window manager
// may get the processor only now and then.
inline constexpr int kWindowManagerMs = 10000;

// A main window on a fake line where no port exists (or, when a test sets
// line.instrumentPort first, one instrument answers).
class WindowFixture : public ::testing::Test {
protected:
    FakeLine line;
    std::unique_ptr<TfmMain> window;

    void SetUp() override { window = std::make_unique<TfmMain>(line, line); }

    void TearDown() override {
        window.reset();
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }

    // Shows the window and returns once its first activation has run
    // discovery (which happens inside one event, so it is over when seen).
    void ShowAndWaitForDiscovery() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return line.opens > 0; }, 5000))
            << "the first activation did not run discovery";
    }
};

}  // namespace varnok::test
