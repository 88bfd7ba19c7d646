#pragma once
// Product tests of the audio core: the product started once per suite, the
// application data of every test in a folder of its own, and helpers to read
// and write parameters by their full name.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Audio/CAudioWrapperOffline.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/FileTestSupport.h"
#include "ProductStart.h"
#include "Support/EnvSupport.h"

namespace ziqtest {

class ProductCore : public ProductStarted {
protected:
    void SetUp() override
    {
        ProductStarted::SetUp();
        env.emplace();
        env->set("XDG_CONFIG_HOME", folder.path("config"));
        ziq::AppDataGlobal.assignBaseFolder();
        ziq::AppDataLocal.assignBaseFolder();
    }
    void TearDown() override
    {
        env.reset();
        ziq::AppDataGlobal.assignBaseFolder();
        ziq::AppDataLocal.assignBaseFolder();
    }

    static double value(ziq::CAudioWrapper& core, char const* path, int element = 0)
    {
        ziq::CAudioParam* p = core.getParamCollector()->getParam(ziq::CString(path));
        ziq::CSyncKeeper hold(p->sync);
        return p->storage.getElementValue(0, element, -12345);
    }
    static void write(ziq::CAudioWrapper& core, char const* path, double v, int element = 0)
    {
        ziq::CAudioParam* p = core.getParamCollector()->getParam(ziq::CString(path));
        p->setElements(
            ziq::CAudioParam::makeChange(0, element, 1, false, nullptr, p->getLayout(), &v, &p->storage.data), nullptr,
            ziq::CAudioParamDist{});
    }
    // The message of an error record (released), or "" for success.
    static std::string message(long code)
    {
        ziq::CString text;
        if (!ziq::isError(code, text, false))
            return {};
        auto bytes = text.convertToUTF8();
        std::string line(reinterpret_cast<char const*>(bytes.data));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line;
    }

    TempDir folder;
    std::optional<ScopedEnv> env;
};

} // namespace ziqtest
