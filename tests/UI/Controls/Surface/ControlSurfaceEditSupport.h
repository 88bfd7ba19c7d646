#pragma once
// Control surfaces whose edits are read off the requests the editor sends
// its audio side: value changes by parameter, undo titles and resets. Each
// case of a table makes its own bridges, named "<slot>_<case>".
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ControlSurfaceTestSupport.h"

namespace ziqtest {

// One bridged "ui:ui-param" of a layer: its slot, group values, element
// size and maximum.
struct CSEditParam {
    std::string slot;
    std::vector<std::vector<double>> groups;
    int size = 1;
    double max = 1.0;
    std::vector<double> defaults = {0.0};
};

struct CSEditLog {
    std::vector<std::string> changes; // "<name> g<group> <first>+<count> r<replacing> [values]"
    std::vector<std::string> titles;  // of the submitted undo records
    std::vector<std::string> resets;  // "<name> g<group> e<element>"
};

class ControlSurfaceEditFixture : public ControlSurfaceFixture {
protected:
    // With the editor's interface client, so that edits make undo records.
    ziq::CControlSurface* makeSurface(char const* name, CSPairs attrs = {})
    {
        attrs.push_back({"interface-client", "ui.interface-client"});
        // The layout an edit asks for colours the points from a swatch.
        if (!editSwatch) {
            editSwatch = add(win, "cs-edit-swatch", ziq::CColorSwatch::Tag);
            ziq::CObject* item = add(editSwatch, "c0");
            EXPECT_EQ(item->setAttribute("is-color", "true", false), 0);
            EXPECT_EQ(item->setAttribute("index", 0, false), 0);
            EXPECT_EQ(item->setAttribute("color", "CSPoint", false), 0);
            EXPECT_EQ(editSwatch->initChilds(), 0);
        }
        attrs.push_back({"color-swatch", "^cs-edit-swatch"});
        return ControlSurfaceFixture::makeSurface(name, attrs);
    }
    ziq::CObject* editSwatch = nullptr;

    // A layer whose parameters are bridges "<slot name without ui-param->_<tag>".
    ziq::CControlSurfaceLayer* editLayer(ziq::CObject* cs, char const* name, CSPairs const& attrs,
                                         std::vector<CSEditParam> const& params, std::string const& tag)
    {
        std::vector<CSParamSpec> specs;
        for (auto const& p : params) {
            std::string const bridge = p.slot.substr(9) + "_" + tag;
            arrayBridge(bridge.c_str(), p.groups, p.size, p.max, p.defaults);
            specs.push_back({p.slot, {{"bridge", "ui." + bridge}}});
        }
        return makeLayer(cs, name, attrs, specs);
    }

    // What was sent since the last call.
    CSEditLog takeLog()
    {
        CSEditLog log;
        for (auto const& line : sent()) {
            std::istringstream in(line);
            std::string what;
            int listener = 0;
            in >> what >> listener;
            if (what == "change-param") {
                std::string const rest = line.substr(13);
                log.changes.push_back(nameOf(listener) + rest.substr(rest.find(" g")));
            } else if (what == "submit-undo-data") {
                // A record of one parameter is named after it; the client
                // adds the channel group's name.
                std::string title = line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1);
                title = std::regex_replace(title, std::regex("plugin\\.([a-z-]+)_[a-z0-9_]+"), "$1");
                title = std::regex_replace(title, std::regex(" \\([^)]*\\)$"), "");
                log.titles.push_back(title);
            } else if (what == "reset-param") {
                int group = 0, element = 0;
                in >> group >> element;
                log.resets.push_back(nameOf(listener) + " g" + std::to_string(group) + " e" + std::to_string(element));
            }
        }
        return log;
    }

    // The bridge's parameter without "plugin." and the case tag.
    std::string nameOf(int listener)
    {
        for (auto* b : bridges) {
            if (b->listenerId != listener)
                continue;
            std::string const p = narrow(b->getStringAttribute("param")).substr(7);
            return p.substr(0, p.rfind('_'));
        }
        return "?";
    }

    // Real values of the bridge "<name>" of one group.
    std::vector<double> values(char const* name, int group = 0, int sub = 0)
    {
        std::vector<double> out;
        ziq::CParamBridge* b = nullptr;
        for (auto* each : bridges) {
            if (narrow(each->getStringAttribute("param")) == std::string("plugin.") + name)
                b = each;
        }
        if (!b)
            return out;
        for (int e = 0; e < b->getElementCount(group); ++e) {
            ziq::CSubDouble v;
            b->getRealValue(group, e, v);
            out.push_back(v[sub]);
        }
        return out;
    }
};

} // namespace ziqtest
