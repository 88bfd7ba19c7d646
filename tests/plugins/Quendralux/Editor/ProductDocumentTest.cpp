// The editor document checked whole: every window and popup it defines
// opened from its own opener on the headless backend, drawn in each of the
// five colour schemes and closed without a log line; every path and
// template its commands and attributes name found in the live tree; and
// every colour, image set and range it names present in the product data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Objects/DocumentTestSupport.h"
#include "Core/Objects/CSharedAttribute.h"
#include "Core/StreamTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Core/Threads/CTimer.h"
#include "Other/Graphics/CImageSet.h"
#include "Other/Graphics/CPalette.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Resources/CPaletteObject.h"
#include "UI/Controls/Surface/CControlSurfaceVisual.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/PngTestSupport.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

constexpr uintptr_t DocumentHostWindow = 0x4a0000b;
char const* const DocumentLooks[] = {"Military", "Default", "Red", "Blue", "Green"};

// How a window is reached: the path of its opener (below "ui.main-window",
// or below the window named by `within`), and what is done to it.
enum class Open { Click, RightClick, Toggle, Error, Event };
struct DocumentWindow {
    char const* tag;    // the template the window is made from
    char const* within; // "" or the tag of a window opened before, holding the opener
    char const* opener; // relative path of the opener
    Open how;
    char const* event = ""; // Toggle: the popup tag; Event: the event name
};

// Every window and popup of the document, each from where a musician
// opens it (the two number keyboards from a read-out, as the edit box
// would open them).
std::vector<DocumentWindow> const DocumentWindows = {
    {"ui:win-settings", "", ".window-status.settings", Open::Click},
    {"ui:win-whatsnew", "ui:win-settings", ".c.update.whatsnew", Open::Click},
    {"ui:win-preset-manager", "", ".window-status.presets", Open::Click},
    {"ui:win-confirmation", "ui:win-preset-manager", ".c.presets.buttons.delete", Open::Click},
    {"ui:win-message", "ui:win-preset-manager", "", Open::Event, "error-preset-load"},
    {"ui:window-app-popup-list", "", ".window-status.quick-preset-list", Open::Click},
    {"ui:win-global-settings", "", ".window-status.global-settings", Open::Click},
    {"ui:label-copy-paste", "", ".window-status.instance-name", Open::RightClick},
    {"ui:mode-editor", "", ".panel-right-cell.panel-right.button-row.mode", Open::Click},
    {"ui:presets", "ui:mode-editor", ".c.selectors.presets", Open::Click},
    {"ui:window-app-popup-list", "ui:mode-editor",
     ".c.selectors.op-count-selector-cell.op-count-selector.object0.button", Open::Click},
    {"ui:window-app-popup-list", "",
     ".panel-right-cell.panel-right.button-row.title-frame-head.mode-selector.preset-selector.selector", Open::Click},
    {"ui:window-app-popup-list", "", ".panel-left-cell.panel-left.buttons.history.button-select", Open::Click},
    {"ui:virtual-keyboard", "", ".panel-left-cell.panel-left.knobs.knob#2.knob-base.readout", Open::Toggle,
     "ui:virtual-keyboard"},
    {"ui:virtual-keyboard-digital", "", ".panel-left-cell.panel-left.knobs.knob#2.knob-base.readout", Open::Toggle,
     "ui:virtual-keyboard-digital"},
    {"ui:virtual-keyboard-freq", "", ".panel-right-cell.panel-right.knobs.damping.knob.knob-base.readout", Open::Toggle,
     "ui:virtual-keyboard-freq"},
    {"ui:win-error-message", "", "", Open::Error},
    {"ui:win-message", "ui:win-global-settings", ".c.precision-drag-row.precision-drag.precision.slider", Open::Event,
     "error-csv-load"},
    {"ui:win-message", "ui:win-global-settings", ".c.precision-wheel-row.precision-wheel.precision.slider", Open::Event,
     "error-csv-save"},
};

// Attributes whose value is the path of another object of the editor tree,
// possibly several separated by blanks ("active-audio-groups" is left out:
// the knobs' controllers name a group list the product never makes).
std::set<std::string> const DocumentPathAttributes = {
    "run-event-target",
    "state-target",
    "reset-shared-attr",
    "shared-attribute",
    "bridge",
    "group-selector",
    "text-source",
    "scrolled-view",
    "ui-param",
    "copy-button-path",
    "button-title-list",
    "result-target",
    "interface-client",
    "client-connector",
    "target",
    "color-swatch",
    "linked-knob",
    "knob-multichange",
    "multichange-groupsel",
    "plugin-infolist-full-name",
    "selector-full-name",
    "history-full-name",
    "preset-manager-full-name",
};

std::string documentSource()
{
    std::ifstream in(testDataPath("../../Sources/plugins/Quendralux/UserInterface.xml"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProductDocument : public ProductVST3 {
protected:
    void SetUp() override
    {
        ProductVST3::SetUp();
        CAudioEditorUI::install(&CEditorMainWindow::instance());
        mainLoop().setMainThread();
        useManualLoopClock();
        drainLoop();
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        backend().reset();
    }
    void TearDown() override
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        drainLoop();
        CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    static CPlatHeadlessWindowBackend& backend() { return CPlatHeadlessWindowBackend::instance(); }
    static void showFrames()
    {
        runLoopFor(0.3);
        backend().flushPaints();
    }

    CObject* openEditor()
    {
        view = static_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        EXPECT_EQ(view->setFrame(&frame), kResultOk);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(DocumentHostWindow), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        drainLoop();
        showFrames();
        return view->getEditorRoot()->findObject(CString("ui.main-window"));
    }

    // The root views below `object` made from a template after `before`.
    static void collectWindows(CObject* object, std::vector<CObject*>& found)
    {
        for (int i = 0; i < object->getChildCount(); ++i) {
            CObject* child = object->getChild(i);
            if (child->getBoolAttribute("is-root-view"))
                found.push_back(child);
            collectWindows(child, found);
        }
    }
    std::vector<CObject*> windows()
    {
        std::vector<CObject*> found;
        collectWindows(view->getEditorRoot()->findObject(CString("ui.main-window")), found);
        return found;
    }

    // Opens `w` with its opener under `base`; the new window, or null.
    CObject* open(DocumentWindow const& w, CObject* base)
    {
        std::vector<CObject*> const before = windows();
        CObject* opener = *w.opener ? base->findObject(CString(w.opener)) : base;
        EXPECT_NE(opener, nullptr) << w.opener;
        if (!opener)
            return nullptr;
        CAttributeMap params;
        switch (w.how) {
        case Open::Click:
            EXPECT_EQ(opener->runEvent("mouse-press", params), 0) << w.opener;
            EXPECT_EQ(opener->runEvent("mouse-release", params), 0) << w.opener;
            break;
        case Open::RightClick:
            EXPECT_EQ(opener->runEvent("mouse-release-r", params), 0) << w.opener;
            break;
        case Open::Toggle:
            params["popup-tag"] = CString(w.event);
            params["window-alignment"] = CString("bottom-local-center");
            EXPECT_EQ(opener->runEvent("popup-toggle", params), 0) << w.opener;
            break;
        case Open::Error:
            dynamic_cast<CView*>(opener)->showError(CString("The bank file could not be read."), CString("Error"),
                                                    true);
            break;
        case Open::Event:
            // A failure report: the view commands registered under its name.
            EXPECT_EQ(dynamic_cast<CView*>(opener)->runCommand(CString(w.event), nullptr), 0) << w.event;
            break;
        }
        drainLoop();
        showFrames();
        for (CObject* now : windows())
            if (std::find(before.begin(), before.end(), now) == before.end())
                return now;
        return nullptr;
    }

    // Every button of `window` that shows (no hidden view above it, no
    // scroll bar that is folded away) at a size a pointer can hit.
    static void checkButtons(CObject* object, std::vector<std::string>& failures)
    {
        if (object->getBoolAttribute("is-hidden"))
            return;
        std::string const placement = narrow(object->getStringAttribute("placement"));
        if (placement == "scroller-v" || placement == "scroller-h")
            return;
        auto* v = dynamic_cast<CView*>(object);
        if (v && v->viewArea && object->getTag() == CString("ui:button-base")) {
            CRectangle const r = v->viewArea->totalRect;
            if (r.width < 8 || r.height < 8)
                failures.push_back(narrow(object->getFullName()) + " " + std::to_string(int(r.width)) + " x " +
                                   std::to_string(int(r.height)));
        }
        for (int i = 0; i < object->getChildCount(); ++i)
            checkButtons(object->getChild(i), failures);
    }

    // With ZIQ_DOCUMENT_PNG_DIR set, the newest window as shown is written
    // there as NAME.png, for a look at it.
    static void shoot(std::string const& name)
    {
        char const* dir = std::getenv("ZIQ_DOCUMENT_PNG_DIR");
        if (!dir || backend().getWindows().empty())
            return;
        CPlatHeadlessTarget const& shown = backend().getWindows().back()->getTarget();
        CLinearBitmap copy;
        ASSERT_EQ(copy.resize(shown.getWidth(), shown.getHeight()), 0);
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                std::copy_n(shown.getPixel(x, y), 3, copy.getPixel(x, y));
        EXPECT_TRUE(writePng(std::string(dir) + "/" + name + ".png", copy));
    }

    // The global settings window, opened from the main window.
    CObject* openGlobalSettings(CObject* main)
    {
        EXPECT_EQ(std::string(DocumentWindows[6].tag), "ui:win-global-settings");
        return open(DocumentWindows[6], main);
    }

    static void close(CObject* window)
    {
        CAttributeMap params;
        EXPECT_EQ(window->runEvent(CViewEvents::CloseWindow, params), 0) << narrow(window->getFullName());
        drainLoop();
        showFrames();
    }

    // Every path an attribute of `object` or below names, resolved from the
    // object; what fails, one line each.
    static void checkPaths(CObject* object, std::vector<std::string>& failures)
    {
        // A command's and a state's paths start at the view or switch holding them.
        std::string const tag = narrow(object->getTag());
        CObject* from =
            (tag == "ui:view-command" || tag == "ui:state-data") && object->getParent() ? object->getParent() : object;
        for (auto it = object->getAttributes().begin(); it != object->getAttributes().end(); ++it) {
            std::string const name = narrow(it->key);
            std::string const value = narrow(object->getStringAttribute(it->key));
            bool const isTag = name == "popup-tag" || (name.size() > 4 && name.substr(name.size() - 4) == "-tag");
            if (isTag && !value.empty()) {
                if (!object->findTemplate(CString(value.c_str())))
                    failures.push_back(narrow(object->getFullName()) + " " + name + ": no template " + value);
                continue;
            }
            if (!DocumentPathAttributes.count(name) || value.empty())
                continue;
            std::istringstream paths(value);
            for (std::string path; paths >> path;)
                if (path.find('{') != std::string::npos || !from->findObject(CString(path.c_str())))
                    failures.push_back(narrow(object->getFullName()) + " " + name + ": " + path);
        }
        // A popup's text source handed over as a command parameter.
        if (object->getStringAttribute("attr") == CString("popup-text-source")) {
            std::string const value = narrow(object->getStringAttribute("value"));
            if (value.find('{') == std::string::npos && !object->findObject(CString(value.c_str())))
                failures.push_back(narrow(object->getFullName()) + " popup-text-source: " + value);
        }
        for (int i = 0; i < object->getChildCount(); ++i)
            checkPaths(object->getChild(i), failures);
    }

    HostPlugFrame frame{nullptr};
    CAudioWrapperVST3Editor* view = nullptr;
};

std::string joined(std::vector<std::string> const& lines)
{
    std::string all;
    for (auto const& line : lines)
        all += line + "\n";
    return all;
}

} // namespace

// Each window opened, drawn and closed in turn, in every colour scheme:
// nothing logged (no colour, image, path or template missing), each
// window shown at a size of its own and every button in it too.
TEST_F(ProductDocument, EveryWindowOpensDrawsAndClosesInEveryLookWithoutALogLine)
{
    ziq::test::RecordingConsole log;
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(joined(log.lines), "") << "the main window";
    auto* scheme =
        dynamic_cast<CSharedAttribute*>(view->getEditorRoot()->findObject(CString("ui.local-data.ui-color-scheme")));
    ASSERT_NE(scheme, nullptr);
    for (char const* look : DocumentLooks) {
        log.lines.clear();
        ASSERT_EQ(scheme->setValue(CString(look)), 0);
        drainLoop();
        showFrames();
        std::map<std::string, CObject*> made;
        std::vector<CObject*> opened;
        for (DocumentWindow const& w : DocumentWindows) {
            CObject* base = *w.within ? made[w.within] : main;
            ASSERT_NE(base, nullptr) << w.tag << " needs " << w.within;
            size_t const logged = log.lines.size();
            CObject* window = open(w, base);
            ASSERT_NE(window, nullptr) << look << ": " << w.tag << " from " << w.opener;
            auto* root = dynamic_cast<CView*>(window);
            ASSERT_NE(root, nullptr) << w.tag;
            // At least a line of text (an empty list says "<no items>").
            EXPECT_GT(root->viewArea->totalRect.width, 40) << look << ": " << w.tag;
            EXPECT_GT(root->viewArea->totalRect.height, 14) << look << ": " << w.tag;
            if (look == std::string("Military"))
                shoot("headless-" + std::to_string(&w - DocumentWindows.data()) + "-" + std::string(w.tag).substr(3));
            std::vector<std::string> small;
            checkButtons(window, small);
            EXPECT_EQ(joined(small), "") << look << ": " << w.tag;
            made[w.tag] = window;
            opened.push_back(window);
            // A window that holds openers for others stays open for them.
            bool const holds = std::any_of(DocumentWindows.begin(), DocumentWindows.end(),
                                           [&](DocumentWindow const& o) { return std::string(o.within) == w.tag; });
            if (!holds) {
                close(window);
                opened.pop_back();
            }
            // What this window logged, its first lines named after it.
            std::vector<std::string> const lines(log.lines.begin() + long(logged),
                                                 log.lines.begin() + long(std::min(log.lines.size(), logged + 4)));
            EXPECT_EQ(joined(lines), "") << look << ": " << w.tag << " from " << w.opener;
        }
        while (!opened.empty()) {
            close(opened.back());
            opened.pop_back();
        }
        EXPECT_EQ(windows().size(), 0u) << look;
        EXPECT_EQ(joined(log.lines), "") << look;
    }
}

// With each window open, every path a command or attribute of it names
// and every template a "-tag" names is found; every parameter bridge's
// parameter is one of the instance's.
TEST_F(ProductDocument, EveryPathAndTemplateTheDocumentNamesIsFound)
{
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    std::map<std::string, CObject*> made;
    std::vector<std::string> failures;
    checkPaths(view->getEditorRoot()->findObject(CString("ui")), failures);
    for (DocumentWindow const& w : DocumentWindows) {
        CObject* base = *w.within ? made[w.within] : main;
        ASSERT_NE(base, nullptr) << w.tag;
        CObject* window = open(w, base);
        ASSERT_NE(window, nullptr) << w.tag << " from " << w.opener;
        made[w.tag] = window;
        checkPaths(window, failures);
        // Only a window holding the opener of another stays open.
        if (std::none_of(DocumentWindows.begin(), DocumentWindows.end(),
                         [&](DocumentWindow const& o) { return std::string(o.within) == w.tag; }))
            close(window);
    }
    // Every parameter bridge names a parameter of the instance.
    CObject* ui = view->getEditorRoot()->findObject(CString("ui"));
    CAudioParamCollector* params = effect->getParamCollector();
    ASSERT_NE(params, nullptr);
    for (int i = 0; i < ui->getChildCount(); ++i) {
        CObject* bridge = ui->getChild(i);
        if (bridge->getTag() != CString("ui:param-bridge"))
            continue;
        CString const param = bridge->getStringAttribute("param");
        // Looked up without being made (getParam makes what it misses).
        CSyncKeeper hold(params->paramSync);
        auto* node = params->params.findNode(param);
        if (!node || !node->value.isDefined())
            failures.push_back(narrow(bridge->getFullName()) + " param: " + narrow(param));
    }
    EXPECT_EQ(joined(failures), "");
}

// What the document source names by text: every colour (with the states
// its views take) in each of the five palettes, every image set, and every
// range with its first image.
TEST_F(ProductDocument, EveryColourImageSetAndRangeNamedIsInTheProductData)
{
    std::string const xml = documentSource();
    ASSERT_FALSE(xml.empty());
    CObject* shared = CObject::SharedObject.get();
    std::vector<CPalette const*> palettes;
    for (char const* look : DocumentLooks) {
        auto* p = dynamic_cast<CPaletteObject*>(shared->findObject(CString("shared::pal.") + CString(look)));
        ASSERT_NE(p, nullptr) << look;
        ASSERT_NE(p->getPalette(), nullptr) << look;
        palettes.push_back(p->getPalette());
    }
    // The values the style object gives its links, as a first start has them.
    std::map<std::string, std::string> const styled = {
        {"{*/ui.style panel-color}", "RealisticPanel"},
        {"{*/ui.style panel-gradient-color}", "RealisticPanelGradient"},
        {"{*/ui.style button-image-set}", "shared::is.buttonreal"},
    };
    auto resolved = [&](std::string v) {
        auto it = styled.find(v);
        return it == styled.end() ? v : it->second;
    };

    std::set<std::string> colours;
    std::map<std::string, std::set<std::string>> ranges; // set -> ranges ("" the default)
    std::regex const element(R"(<([a-z:-]+)((?:\s+[a-z0-9:-]+="[^"]*")*)\s*(/?)>)");
    std::regex const attribute(R"re(([a-z0-9:-]+)="([^"]*)")re");
    std::regex const markup(R"(\[IMG=is\.([a-z0-9]+)#([A-Za-z0-9]+):([A-Za-z0-9]+)\])");
    struct Open {
        std::map<std::string, std::string> attrs;
        std::set<std::string> states;
        std::set<std::string> stateRanges;
    };
    std::vector<Open> stack;
    auto finish = [&](Open const& e) {
        auto get = [&](char const* name) {
            auto it = e.attrs.find(name);
            return it == e.attrs.end() ? std::string() : resolved(it->second);
        };
        std::vector<std::string> names;
        for (char const* a : {"color", "text-color", "paragraph-hover-color", "paragraph-select-color",
                              "paragraph-select-text-color", "segment-underlay-color"})
            if (!get(a).empty())
                names.push_back(get(a));
        std::string slots = get("color-slots");
        for (size_t at = 0; !slots.empty();) {
            size_t const bar = slots.find('|', at);
            std::string const part = slots.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            if (part != "." && !part.empty())
                names.push_back(part);
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        for (std::string name : names) {
            if (name.find('{') != std::string::npos)
                continue;
            if (name[0] == '/')
                name = name.substr(1);
            colours.insert(name);
            if (name != get("text-color").substr(get("text-color").rfind('/') + 1))
                for (std::string const& state : e.states)
                    if (!state.empty() && state[0] != '/')
                        colours.insert(name + "_" + state);
        }
        std::string const set = get("image-set");
        if (set.rfind("shared::is.", 0) == 0) {
            std::string const name = set.substr(11);
            ranges[name].insert(get("image-set-range"));
            for (std::string const& r : e.stateRanges)
                ranges[name].insert(r);
        }
    };
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
        std::string const tag = (*it)[1];
        Open e;
        std::string const attrs = (*it)[2];
        for (std::sregex_iterator a(attrs.begin(), attrs.end(), attribute); a != end; ++a)
            e.attrs[(*a)[1]] = (*a)[2];
        for (auto const& [key, value] : e.attrs)
            for (std::sregex_iterator m(value.begin(), value.end(), markup); m != end; ++m) {
                ranges[(*m)[1]].insert((*m)[2]);
                colours.insert((*m)[3]);
            }
        bool const selfClosing = (*it)[3] == "/";
        if (tag == "ui:view-state" && !stack.empty()) {
            if (e.attrs.count("color-state"))
                stack.back().states.insert(e.attrs["color-state"]);
            if (e.attrs.count("image-set-range"))
                stack.back().stateRanges.insert(e.attrs["image-set-range"]);
        }
        if (selfClosing)
            finish(e);
        else
            stack.push_back(e);
        // Closing tags between this element and the next one.
        size_t const from = size_t(it->position() + it->length());
        auto next = std::next(it);
        size_t const to = next == end ? xml.size() : size_t(next->position());
        for (size_t c = xml.find("</", from); c < to && c != std::string::npos; c = xml.find("</", c + 2))
            if (!stack.empty()) {
                finish(stack.back());
                stack.pop_back();
            }
    }
    EXPECT_GT(colours.size(), 40u);
    for (std::string const& colour : colours)
        for (size_t p = 0; p < palettes.size(); ++p)
            EXPECT_NE(palettes[p]->findColor(CString(colour.c_str()), 0.5), nullptr)
                << DocumentLooks[p] << ": " << colour;

    EXPECT_GT(ranges.size(), 10u);
    for (auto const& [name, used] : ranges) {
        auto* object = dynamic_cast<CImageSetObject*>(shared->findObject(CString(("shared::is." + name).c_str())));
        ASSERT_NE(object, nullptr) << name;
        ASSERT_NE(object->getImageSet(), nullptr) << name;
        CImageSet* set = object->getImageSet();
        for (std::string const& range : used) {
            int const first = range.empty() ? set->getRangeStartIndex("") : set->getRangeStartIndex(range.c_str());
            if (range.empty() && first < 0)
                continue; // a set without a default range starts at its first image
            EXPECT_GE(first, 0) << name << " has no range '" << range << "'";
            if (first < 0)
                continue;
            EXPECT_NE(set->getImage(first), nullptr) << name << "#" << range;
        }
    }
}

// The host's offline rendering shows its notice in the status line and
// hides it again; the dry mute disables the dry knob beside it and nothing
// else; the latency notice stays hidden while nothing changed.
TEST_F(ProductDocument, TheNoticesAndTheDryKnobFollowTheirParameters)
{
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    CObject* offline = main->findObject(CString(".window-status.offline-holder.frame"));
    CObject* latency = main->findObject(CString(".window-status.offline-holder.frame-latency-view.frame-latency"));
    auto* dry = dynamic_cast<CView*>(main->findObject(CString(".panel-right-cell.panel-right.knobs.output.knob#1")));
    auto* wet = dynamic_cast<CView*>(main->findObject(CString(".panel-right-cell.panel-right.knobs.output.knob")));
    ASSERT_NE(offline, nullptr);
    ASSERT_NE(latency, nullptr);
    ASSERT_NE(dry, nullptr);
    ASSERT_NE(wet, nullptr);
    EXPECT_TRUE(offline->getBoolAttribute("is-hidden"));
    EXPECT_TRUE(latency->getBoolAttribute("is-hidden"));
    EXPECT_FALSE(dry->getIsDisabled());

    struct Step {
        int32 mode;
        double dryMute;
        bool offlineShown, dryDisabled;
    } const steps[] = {
        {kOffline, 0.0, true, false},
        {kRealtime, 1.0, false, true},
        {kOffline, 1.0, true, true},
        {kRealtime, 0.0, false, false},
    };
    constexpr ParamID DryMuteId = 12;
    for (Step const& s : steps) {
        ProcessSetup setup{s.mode, kSample32, 512, 48000.0};
        ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
        ASSERT_EQ(effect->setParamNormalized(DryMuteId, s.dryMute), kResultOk);
        drainLoop();
        showFrames();
        EXPECT_EQ(offline->getBoolAttribute("is-hidden"), !s.offlineShown) << s.mode << " " << s.dryMute;
        EXPECT_EQ(dry->getIsDisabled(), s.dryDisabled) << s.mode << " " << s.dryMute;
        EXPECT_FALSE(wet->getIsDisabled());
        EXPECT_TRUE(latency->getBoolAttribute("is-hidden"));
        if (s.offlineShown && s.dryDisabled)
            shoot("headless-main-offline-dry-muted");
    }
}

// The global settings window's check boxes switch their shared settings
// and show the tick while on; "Reset to Defaults" puts every setting back
// but the textures.
TEST_F(ProductDocument, TheCheckBoxesSwitchTheirSettingsAndResetKeepsTheTextures)
{
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    CObject* window = openGlobalSettings(main);
    ASSERT_NE(window, nullptr);
    CObject* ui = view->getEditorRoot()->findObject(CString("ui"));
    auto setting = [ui](char const* name) {
        CObject* shared = ui->findObject(CString("ui.global-data.") + CString(name));
        if (!shared)
            return std::string("<none>");
        // A switch never set reads empty: off.
        std::string const value = narrow(shared->getStringAttribute(CString(name)));
        return value.empty() ? std::string("false") : value;
    };
    auto click = [window](std::string const& path) {
        CObject* box = window->findObject(CString(path.c_str()));
        ASSERT_NE(box, nullptr) << path;
        CAttributeMap params;
        EXPECT_EQ(box->runEvent("mouse-press", params), 0);
        EXPECT_EQ(box->runEvent("mouse-release", params), 0);
        drainLoop();
        showFrames();
    };
    struct Box {
        char const* path;
        char const* setting;
        char const* initially;
    } const boxes[] = {
        {".c.options.left.tablet-mode", "tablet-mode", "false"},
        {".c.options.left.show-knob-labels", "show-knob-labels", "true"},
        {".c.options.right.ui-textures", "ui-textures", "true"},
        {".c.options.right.ui-shadows", "ui-shadows", "true"},
        {".c.options.right.ui-flat-meters", "ui-flat-meters", "false"},
    };
    for (Box const& b : boxes) {
        SCOPED_TRACE(b.path);
        EXPECT_EQ(setting(b.setting), b.initially);
        CObject* tick = window->findObject(CString(b.path) + CString(".tick"));
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->getBoolAttribute("is-hidden"), std::string(b.initially) == "false");
        click(b.path);
        std::string const flipped = std::string(b.initially) == "true" ? "false" : "true";
        EXPECT_EQ(setting(b.setting), flipped);
        EXPECT_EQ(tick->getBoolAttribute("is-hidden"), flipped == "false");
    }
    click(".c.buttons.reset");
    for (Box const& b : boxes) {
        std::string const textures = std::string(b.initially) == "true" ? "false" : "true";
        EXPECT_EQ(setting(b.setting), b.setting == std::string("ui-textures") ? textures : b.initially) << b.path;
    }
    close(window);
}

// The global settings window makes its three precision sliders from
// "ui:precision-slider" as it opens: each fills its frame and moves, and
// shows, its own setting.
TEST_F(ProductDocument, TheGlobalSettingsWindowHasASliderOnEachPrecision)
{
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    CObject* ui = view->getEditorRoot()->findObject(CString("ui"));
    ASSERT_NE(ui, nullptr);
    struct Row {
        char const* frame;
        char const* setting;
        char const* value;
    } const rows[] = {
        {".c.precision-drag-row.precision-drag", "drag-precision", "0.2"},
        {".c.precision-wheel-row.precision-wheel", "mouse-wheel-precision", "0.5"},
        {".c.precision-shift-row.precision-shift", "shift-key-precision", "0.9"},
    };
    for (Row const& r : rows) {
        auto* shared = dynamic_cast<CSharedAttribute*>(ui->findObject(CString("ui.global-data.") + CString(r.setting)));
        ASSERT_NE(shared, nullptr) << r.setting;
        EXPECT_EQ(shared->setValue(CString(r.value)), 0);
    }
    drainLoop();
    CObject* window = openGlobalSettings(main);
    ASSERT_NE(window, nullptr);
    showFrames();
    for (Row const& r : rows) {
        SCOPED_TRACE(r.frame);
        auto* frame = dynamic_cast<CView*>(window->findObject(CString(r.frame)));
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->getChildCount(), 1);
        auto* slider = dynamic_cast<CView*>(frame->findObject(CString(".precision")));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->viewArea, nullptr);
        CRectangle const& box = slider->viewArea->totalRect;
        EXPECT_EQ(box.width, frame->viewArea->totalRect.width);
        EXPECT_EQ(box.height, frame->viewArea->totalRect.height);
        CObject* param = slider->findObject(CString(".slider.group.ui-param-x"));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(narrow(param->getStringAttribute("shared-attribute")), std::string("ui.global-data.") + r.setting);
        // The handle (14 wide) stands at the value along the slider's width.
        auto* cs = dynamic_cast<CControlSurface*>(slider->findObject(CString(".slider")));
        ASSERT_NE(cs, nullptr);
        ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
        EXPECT_NEAR(cs->drawPoints[0].visualPosition.x, 7.0 + (box.width - 15.0) * std::stod(r.value), 1e-9);
    }
}

// The surfaces' two CSV failures each open the message window with the
// product's title and text.
TEST_F(ProductDocument, TheSurfacesReportFailedCSVFilesInMessageWindows)
{
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    CObject* settings = openGlobalSettings(main);
    ASSERT_NE(settings, nullptr);
    struct Case {
        size_t window;
        char const* title;
        char const* message;
    } const cases[] = {
        {DocumentWindows.size() - 2, "Loading CSV file", "File open error."},
        {DocumentWindows.size() - 1, "Saving CSV file", "File write error."},
    };
    for (Case const& c : cases) {
        DocumentWindow const& w = DocumentWindows[c.window];
        SCOPED_TRACE(w.event);
        CObject* message = open(w, settings);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(narrow(message->getTag()), "ui:window-drag");
        EXPECT_EQ(narrow(message->getStringAttribute("title")), c.title);
        EXPECT_EQ(narrow(message->getStringAttribute("title-message")), c.message);
        close(message);
    }
    close(settings);
}

// The frequency notice a copying surface makes: its text at the bottom
// right of what it is made in, and a timer that removes it after 2 s.
TEST_F(ProductDocument, TheFrequencyNoticeShowsItsTextAndHasItsTimer)
{
    ziq::test::RecordingConsole log;
    CObject* main = openEditor();
    ASSERT_NE(main, nullptr);
    CObject* notice = nullptr;
    ASSERT_EQ(main->createChild(notice, CString("ui:control-surface-freq-notify"), CString("freq-notify"), true,
                                nullptr, nullptr),
              0);
    ASSERT_NE(notice, nullptr);
    showFrames();
    auto* frame = dynamic_cast<CView*>(notice);
    ASSERT_NE(frame, nullptr);
    CObject* label = notice->findObject(CString(".label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(narrow(label->getStringAttribute("title")), "[B]Freq was copied to the clipboard.[/B]");
    auto* timer = dynamic_cast<CTimer*>(notice->findObject(CString(".timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->getInterval(), 2.0);
    // Placed at the bottom right of the main window.
    auto* window = dynamic_cast<CView*>(main);
    ASSERT_NE(window, nullptr);
    CRectangle const box = frame->viewArea->totalRect;
    CRectangle const all = window->viewArea->totalRect;
    EXPECT_GT(box.width, 100);
    EXPECT_GT(box.x, all.x + all.width / 2);
    EXPECT_GT(box.y, all.y + all.height / 2);
    shoot("headless-freq-notify");
    notice->release();
    showFrames();
    EXPECT_EQ(joined(log.lines), "");
}
