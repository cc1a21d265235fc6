#pragma once
// A fresh main window for each window test, shown and exposed on the test's display.

#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

class FormFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        form_ = std::make_unique<TForm1>();
        Form1 = form_.get();
        form_->DoCreate();
        BeforeShow();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    void TearDown() override
    {
        form_.reset();
        Form1 = nullptr;
    }

    // For a test that must watch the window from its first show on.
    virtual void BeforeShow() { }

    std::unique_ptr<TForm1> form_;
};
