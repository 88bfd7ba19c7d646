#pragma once
// Starts the product's tables once for a test suite: its classes, its
// embedded resources and the shared tree built from "SharedData.xml".
#include <gtest/gtest.h>

#include <memory>

#include "Core/App/CApplication.h"
#include "Core/LogCapture.h"
#include "Core/Objects/CObjectCreate.h"

namespace ziqtest {

class ProductStarted : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (auto const* row = ziq::CApplication::Creators; row->create; ++row)
            ziq::CObject::Creators.erase(ziq::CString(row->tag));
        ziq::CObject::SharedObject.reset(nullptr);
        ziq::test::RecordingConsole console; // the start-up line
        app = std::make_unique<ziq::CApplication>();
        startResult = app->init(ziq::CApplication::Creators, ziq::CApplication::Resources);
        // The audio core builds instances only while the application exists.
        ziq::Application = app.get();
    }

    static void TearDownTestSuite()
    {
        ziq::CObject::SharedObject.reset(nullptr);
        ziq::Application = nullptr;
        app.reset();
    }

    void SetUp() override
    {
        ASSERT_EQ(startResult, 0);
        ASSERT_NE(ziq::CObject::SharedObject.get(), nullptr);
    }

    static inline std::unique_ptr<ziq::CApplication> app;
    static inline long startResult = -1;
};

} // namespace ziqtest
