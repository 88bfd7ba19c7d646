// The sweep of a control surface: the channel groups named by its value
// list, the temporary point inserted into each of them (the current
// group's last), the unit labels while it runs, and its removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CSSweepIndex = CControlSurfaceStructs::CCSPointIndex;

class ControlSurfaceSweepTest : public ControlSurfaceEditFixture {
protected:
    CObject* made(char const* name, char const* tag, CSPairs const& attrs)
    {
        CObject* o = add(win, name, tag);
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(o->setAttribute(CString(k.c_str()), CString(v.c_str()), false), 0);
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
        return o;
    }
    void setEntries(char const* list, std::vector<char const*> const& entries)
    {
        CStructArray<CString, 32> values;
        for (char const* e : entries)
            values.add(CString(e));
        auto* l = dynamic_cast<CValueList*>(win->findObject(CString(".") + list));
        if (!l)
            l = static_cast<CValueList*>(made(list, CValueList::Tag, {}));
        EXPECT_EQ(l->setValues(values), 0);
    }
    // A layer of x, bw, filter-mode and count in groups 0, 1 and 2 (two,
    // one and three points), with two unit labels titled "Freq" and "Gain".
    CControlSurface* sweepSurface(char const* name, CSPairs attrs)
    {
        if (!win->findObject(".ux")) {
            made("ux", "core:object", {{"title", "Freq"}});
            made("uy", "core:object", {{"title", "Gain"}});
        }
        attrs.push_back({"temp-point-audio-groups", "^groups"});
        attrs.push_back({"label-units-y", "^uy"});
        CControlSurface* cs = makeSurface(name, attrs);
        editLayer(cs, "a", {{"is-editable", "true"}},
                  {{"ui-param-x", {{0.1, 0.2}, {0.1}, {0.1, 0.2, 0.3}}},
                   {"ui-param-bw", {{0.5, 0.5}, {0.5}, {0.5, 0.5, 0.5}}},
                   {"ui-param-filter-mode", {{1, 1}, {1}, {1, 1, 1}}, 1, 10.0},
                   {"ui-param-count", {{2}, {1}, {3}}, 1, 10.0}},
                  name);
        cs->surfaceArea = CRectangle{0.0, 0.0, 100.0, 100.0};
        EXPECT_EQ(cs->sweep->setControlSurface(cs), 0);
        takeLog();
        return cs;
    }
    std::vector<double> counts(std::string const& tag)
    {
        std::vector<double> out;
        for (int g = 0; g < 3; ++g)
            out.push_back(values(("count_" + tag).c_str(), g).at(0));
        return out;
    }
};

} // namespace

TEST_F(ControlSurfaceSweepTest, AudioGroups)
{
    struct Case {
        char const* entry;
        bool isGroup;
        int group;
    };
    for (Case c : {Case{"L;1", true, 0}, Case{"R;2", true, 1}, Case{"mono", false, 0}, Case{"a;0x10", true, 15},
                   Case{"a;", true, -1}, Case{"a;x", true, -1}, Case{"a;b;3", true, 2}}) {
        int group = 0;
        EXPECT_EQ(CControlSurfaceSweep::readAudioGroup(c.entry, group), c.isGroup) << c.entry;
        if (c.isGroup) {
            EXPECT_EQ(group, c.group) << c.entry;
        }
    }
    setEntries("groups", {"R;2", "mono", "L;3", "again;2"});
    CControlSurface* cs = sweepSurface("cs", {{"temp-point-filter-mode", "4"}, {"label-units-x", "^ux"}});
    cs->sweep->updateAudioGroups();
    // Each once, then the group of the current layer's count parameter.
    std::vector<int> groups;
    for (int i = 0; i < cs->sweep->audioGroups.getItemCount(); ++i)
        groups.push_back(cs->sweep->audioGroups[i]);
    EXPECT_EQ(groups, (std::vector<int>{1, 2, 0}));
}

TEST_F(ControlSurfaceSweepTest, StartAndStop)
{
    setEntries("groups", {"L;1", "R;2", "S;3"});
    CControlSurface* cs = sweepSurface("cs", {{"temp-point-filter-mode", "4"}, {"label-units-x", "^ux"}});
    auto* ux = win->findObject(".ux");
    cs->sweep->tempPointBandwidth = 0.25;
    ASSERT_EQ(cs->sweep->startSweepingMode(30, 50), 0);
    // The other groups first; the current group's copy is the one selected.
    CSEditLog log = takeLog();
    std::vector<std::string> countChanges;
    for (auto const& line : log.changes) {
        if (line.rfind("count ", 0) == 0)
            countChanges.push_back(line);
    }
    EXPECT_EQ(countChanges,
              (std::vector<std::string>{"count g1 0+1 r0 [2.00]", "count g2 0+1 r0 [4.00]", "count g0 0+1 r0 [3.00]"}));
    EXPECT_TRUE(log.titles.empty());
    EXPECT_TRUE((cs->sweep->tempPoint == CSSweepIndex{0, 2}));
    EXPECT_EQ(cs->sweep->tempPoints.getItemCount(), 3);
    EXPECT_TRUE((cs->sweep->tempPoints[1] == CSSweepIndex{0, 1}));
    ASSERT_EQ(cs->selection->getSelectedPointCount(false), 1);
    EXPECT_TRUE((*cs->selection->getSelectedPoint(0, false) == CSSweepIndex{0, 2}));
    EXPECT_EQ(narrow(ux->getStringAttribute("title")), "Hz");
    // The audio side has the copy in every group, with the sweep's values.
    EXPECT_EQ(counts("cs"), (std::vector<double>{3, 2, 4}));
    EXPECT_EQ(values("x_cs", 1), (std::vector<double>{0.1, 0.3}));
    EXPECT_EQ(values("bw_cs", 2), (std::vector<double>{0.5, 0.5, 0.5, 0.25}));
    EXPECT_EQ(values("filter-mode_cs", 0), (std::vector<double>{1, 1, 4}));

    // The current copy's bandwidth is kept for the next sweep.
    CSubDouble wide;
    wide[0] = 0.75;
    cs->layers[0].uiParamBW->setRealValue(2, wide, -1);
    takeLog();
    ASSERT_EQ(cs->sweep->stopSweepingMode(), 0);
    EXPECT_EQ(cs->sweep->tempPointBandwidth, 0.75);
    EXPECT_TRUE(cs->sweep->tempPoints.isEmpty());
    EXPECT_FALSE(cs->sweep->tempPoint.isDefined());
    EXPECT_TRUE(takeLog().titles.empty());
    EXPECT_EQ(counts("cs"), (std::vector<double>{2, 1, 3}));
    EXPECT_EQ(narrow(ux->getStringAttribute("title")), "Freq");
    EXPECT_EQ(narrow(win->findObject(".uy")->getStringAttribute("title")), "Gain");
    ASSERT_EQ(cs->sweep->startSweepingMode(30, 50), 0);
    EXPECT_EQ(values("bw_cs", 1), (std::vector<double>{0.5, 0.75}));
    ASSERT_EQ(cs->sweep->stopSweepingMode(), 0);
}

// An entry without a number stands for the layer's own group, which the
// list names once whatever else names it: one copy goes in and the stop
// takes it out, leaving the user's points as they were.
TEST_F(ControlSurfaceSweepTest, AnEntryForTheOwnGroupMakesNoSecondCopy)
{
    setEntries("groups", {"L;1", "own;"});
    CControlSurface* cs = sweepSurface("cs", {{"temp-point-filter-mode", "4"}, {"label-units-x", "^ux"}});
    ASSERT_EQ(cs->sweep->startSweepingMode(30, 50), 0);
    EXPECT_EQ(counts("cs"), (std::vector<double>{3, 1, 3}));
    EXPECT_EQ(cs->sweep->tempPoints.getItemCount(), 1);
    ASSERT_EQ(cs->sweep->stopSweepingMode(), 0);
    EXPECT_EQ(counts("cs"), (std::vector<double>{2, 1, 3}));
    // The elements past the count are no points.
    auto points = [&](char const* name) {
        std::vector<double> v = values(name, 0);
        v.resize(2);
        return v;
    };
    EXPECT_EQ(points("x_cs"), (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(points("filter-mode_cs"), (std::vector<double>{1, 1}));
    EXPECT_EQ(points("bw_cs"), (std::vector<double>{0.5, 0.5}));
}

TEST_F(ControlSurfaceSweepTest, StartsThatInsertNothingOrFail)
{
    setEntries("groups", {"L;1", "R;2"});
    // Mode -1: no list is bound, nothing is inserted, and the labels stay.
    CControlSurface* none = sweepSurface("none", {{"temp-point-filter-mode", "-1"}, {"label-units-x", "^ux"}});
    ASSERT_EQ(none->sweep->startSweepingMode(30, 50), 0);
    EXPECT_TRUE(none->sweep->tempPoints.isEmpty());
    EXPECT_TRUE(takeLog().changes.empty());
    EXPECT_EQ(narrow(win->findObject(".ux")->getStringAttribute("title")), "Freq");

    // An empty "label-units-x": the start fails once the copies are in; the
    // stop removes them and fails at the same label.
    CControlSurface* cs = sweepSurface("cs", {{"temp-point-filter-mode", "4"}, {"label-units-x", ""}});
    long err = cs->sweep->startSweepingMode(30, 50);
    EXPECT_NE(err, 0);
    takeLines(err);
    EXPECT_EQ(cs->sweep->tempPoints.getItemCount(), 2);
    EXPECT_EQ(values("count_cs", 0), std::vector<double>{3});
    err = cs->sweep->stopSweepingMode();
    EXPECT_NE(err, 0);
    takeLines(err);
    EXPECT_TRUE(cs->sweep->tempPoints.isEmpty());
    EXPECT_EQ(values("count_cs", 0), std::vector<double>{2});
    EXPECT_EQ(values("count_cs", 1), std::vector<double>{1});
}

TEST_F(ControlSurfaceSweepTest, SimpleXYSweepsOnItsOwnLayer)
{
    made("ux", "core:object", {{"title", "Freq"}});
    made("uy", "core:object", {{"title", "Gain"}});
    setEntries("groups", {"L;1"});
    struct Case {
        char const* what;
        char const* groups;
        int inserted;
    };
    // A list that resolves to nothing inserts no copy: the layer and the
    // labels stay as they were.
    for (Case c : {Case{"with the list", "^groups", 1}, Case{"without a list", "^nothing", 0}}) {
        SCOPED_TRACE(c.what);
        std::string const t = std::to_string(c.inserted);
        CControlSurface* cs = makeSurface(("cs" + t).c_str(), {{"is-simple-xy-param-mode", "true"},
                                                               {"temp-point-filter-mode", "4"},
                                                               {"temp-point-layer-name", "sweep"},
                                                               {"temp-point-audio-groups", c.groups},
                                                               {"label-units-x", "^ux"},
                                                               {"label-units-y", "^uy"}});
        editLayer(cs, "curve", {{"is-editable", "true"}}, {{"ui-param-xy", {{0.2, 0.5, 0.8, 0.5}}, 2}}, "c" + t);
        editLayer(cs, "sweep", {{"is-editable", "true"}}, {{"ui-param-x", {{0.5}}}, {"ui-param-count", {{1}}, 1, 10.0}},
                  "s" + t);
        cs->surfaceArea = CRectangle{0.0, 0.0, 100.0, 100.0};
        ASSERT_EQ(cs->sweep->setControlSurface(cs), 0);
        EXPECT_EQ(cs->sweep->tempPointLayer, 1);
        ASSERT_EQ(cs->sweep->startSweepingMode(30, 50), 0);
        EXPECT_EQ(cs->sweep->tempPoints.getItemCount(), c.inserted);
        EXPECT_EQ(cs->currentLayer, c.inserted ? 1 : 0);
        EXPECT_EQ(narrow(win->findObject(".ux")->getStringAttribute("title")), c.inserted ? "Hz" : "Freq");
        EXPECT_EQ(values(("count_s" + t).c_str()), std::vector<double>{1.0 + c.inserted});
        if (!c.inserted)
            continue;
        ASSERT_EQ(cs->sweep->stopSweepingMode(), 0);
        EXPECT_EQ(cs->currentLayer, 0);
        EXPECT_EQ(values(("count_s" + t).c_str()), std::vector<double>{1.0});
        EXPECT_EQ(narrow(win->findObject(".ux")->getStringAttribute("title")), "Freq");
    }
}
