/*
 * Checks the parts of the interface base that need no editor traffic: the table of message
 * handlers it registers, and what init requires and takes. The handler table is built fresh by
 * registerHandlers and probed by name. Init is run on extra interface objects added under the
 * plugin with bad attribute pairs, and each is released after it fails. The fixture's own, already
 * initialised interface is then inspected for the state init left, and its base connector must
 * still point at it.
 */
#include <gtest/gtest.h>

#include "ParamInterfaceTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class InterfaceBaseTest : public ParamInterfaceFixture {};

// Does nothing; its address tells a replaced table entry from the registered one.
long otherHandler(CObject*)
{
    return 0;
}

TEST_F(InterfaceBaseTest, TheHandlerTableHoldsEveryMessageOnce)
{
    char const* const names[] = {"create-undo-data",
                                 "remove-undo-data",
                                 "submit-undo-data",
                                 "request-undo-history",
                                 "set-undo-history-pos",
                                 "listen-param",
                                 "unlisten-param",
                                 "change-param",
                                 "reset-param",
                                 "listen-registry",
                                 "unlisten-registry",
                                 "set-current-program",
                                 "rename-preset",
                                 "activate-factory-preset",
                                 "activate-preset",
                                 "request-preset",
                                 "request-bank",
                                 "set-default-preset",
                                 "activate-default-preset",
                                 "exchange-shadow-preset",
                                 "update-shadow-preset"};
    CObjectHandlers handlers;
    CParamInterfaceBase::registerHandlers(handlers);
    // 22 is the 21 names listed above plus "release-child-bridged", so the table holds nothing
    // else.
    EXPECT_EQ(handlers.eventHandlers.getItemCount(), 22);
    EXPECT_NE(handlers.eventHandlers.findNode(CString("release-child-bridged")), nullptr);
    for (char const* name : names)
        EXPECT_NE(handlers.eventHandlers.findNode(CString(name)), nullptr) << name;

    // A subclass that registers a name again replaces its handler.
    handlers.regEvent("listen-param", &otherHandler);
    // Registering a name that is already there overwrites its entry instead of adding one, so the
    // count stays 22.
    EXPECT_EQ(handlers.eventHandlers.getItemCount(), 22);
    EXPECT_EQ(handlers.eventHandlers.findNode(CString("listen-param"))->value.handler, &otherHandler);
}

TEST_F(InterfaceBaseTest, InitNeedsItsConnectorAndCollector)
{
    struct Case {
        char const* baseConnector;
        char const* collectorPath;
        char const* message;
    } const cases[] = {
        {"", "^param-collector", "Object name attribute 'base-connector' cannot be empty."},
        {"^nothing", "^param-collector", "refers to a non-existent object"},
        {"^param-collector", "^param-collector", "of incompatible type"},
        {"^interface-base-connector", "^interface-base-connector", "of incompatible type"},
        {"^interface-base-connector", "", "Object name attribute 'param-collector' cannot be empty."},
    };
    CObject* plugin = audioRoot->getNamedChild("plugin");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh object per case, released at the end of the case, so one failed init leaves
        // nothing for the next.
        auto* other = static_cast<CTestInterfaceBase*>(add(plugin, "interface-other", CTestInterfaceBase::Tag));
        other->setAttribute("base-connector", c.baseConnector, false);
        other->setAttribute("param-collector", c.collectorPath, false);
        auto lines = takeLines(other->init());
        ASSERT_FALSE(lines.empty());
        // Only the first line of init's output is checked, by substring, so only the fixed part of
        // each message has to match.
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        other->release();
    }
    // None of the failed inits took the fixture's connector away from the fixture's interface.
    EXPECT_EQ(baseConnector->getBaseObject(), interface);
}

TEST_F(InterfaceBaseTest, InitTakesTheUndoLengthAndTheCollector)
{
    EXPECT_EQ(interface->undoCountMax, 32);
    EXPECT_EQ(interface->paramCollector.get(), collector);
    EXPECT_EQ(interface->baseConnector.get(), baseConnector);
    // After init, undo data is written through the interface's own collector target.
    EXPECT_EQ(interface->undoTarget, &interface->collectorTarget);
    EXPECT_EQ(interface->sampleRateChangeCounter, 0);
}

} // namespace
