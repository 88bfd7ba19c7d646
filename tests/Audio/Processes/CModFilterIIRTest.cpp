// The filter generators as objects of the shared tree and the IIR filter
// kind's definition and module set-up, from the product's document.
#include "Audio/Processes/CModFilterIIR.h"

#include <gtest/gtest.h>

#include <memory>

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterKorrelGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDenormNoise.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Streams/CResourceReader.h"
#include "Audio/DefinitionTestSupport.h"
#include "Audio/FilterGenSupport.h"

using namespace ziq;
using ziqtest::Attrs;

namespace ziqtest {
extern const CResourceReader::CResourceRow AudioDocumentTable[];
}

namespace {

class FilterObjectTest : public ziqtest::DefinitionFixture {
protected:
    // Runs once before the suite's first test, so the resource rows are registered a single time
    // rather than in every SetUp.
    static void SetUpTestSuite() { CResourceReader::registerResources(ziqtest::AudioDocumentTable); }

    void SetUp() override
    {
        DefinitionFixture::SetUp();
        // The base fixture's set-up runs first; each entry then maps a tag to its factory and
        // handler registration, so objects with these tags are built as these classes, whether
        // they come from the loaded document or are made in a test.
        registerClasses({
            {CAudioFilterGenArray::Tag, &CAudioFilterGenArray::create, &CObject::registerHandlers},
            {CAudioFilterGenArrayItem::Tag, &CAudioFilterGenArrayItem::create, &CObject::registerHandlers},
            {CAudioFilterBypassGen::Tag, &CAudioFilterBypassGen::create, &CObject::registerHandlers},
            {CAudioFilterKorrelGen::Tag, &CAudioFilterKorrelGen::create, &CObject::registerHandlers},
            {CAudioFilterRBJGen::Tag, &CAudioFilterRBJGen::create, &CObject::registerHandlers},
            {CModFilterIIRDef::Tag, &CModFilterIIR_create, &CModFilterIIR_registerHandlers},
            {CModGainDef::Tag, &CModGain_create, &CModGain_registerHandlers},
            {CModBypassDef::Tag, &CModBypass_create, &CModBypass_registerHandlers},
            {CModDenormNoiseDef::Tag, &CModDenormNoise_create, &CModDenormNoise_registerHandlers},
            {CModNodeDef::Tag, &CModNode_create, &CModNode_registerHandlers},
            {CModOutputDef::Tag, &CModOutput_create, &CModOutput_registerHandlers},
            {CAudioParamAllocDef::Tag, &CAudioParamAllocDef::create, &CAudioParamAllocDef::registerHandlers},
        });
    }

    // Depth-first and pre-order: the object itself wins if its tag matches, otherwise the first
    // match in child order down each subtree, or null when nothing in the subtree has the tag.
    static CObject* findByTag(CObject* o, const char* tag)
    {
        if (o->getTag() == tag)
            return o;
        for (int i = 0; i < o->getChildCount(); ++i)
            if (CObject* found = findByTag(o->getChild(i), tag))
                return found;
        return nullptr;
    }

    // Definitions of that tag whose class is a process definition.
    static void countKind(CObject* o, const char* tag, int& count)
    {
        // The cast drops objects that carry the tag but were built as some other class, so a count
        // also checks that the tag's class registration took effect.
        if (o->getTag() == tag && dynamic_cast<CAudioProcessDefBase*>(o))
            ++count;
        for (int i = 0; i < o->getChildCount(); ++i)
            countKind(o->getChild(i), tag, count);
    }

    // A module of the definition's process, bound and initialised the way
    // the terminal does it.
    struct ModuleOf {
        // Members are destroyed in reverse order: module first, then name, then process.
        std::unique_ptr<CAudioProcessBase> process;
        // Held here so process->name can point at it while the object lives; the module's console
        // messages end with this name.
        CString name{"modEQ"};
        std::unique_ptr<CModFilterIIRModule> module{new CModFilterIIRModule};
        explicit ModuleOf(const CAudioProcessDefBase* def)
        {
            // The order matters: the process gets its definition and name, and the module's owner
            // is set to it (null if it is not a terminal). The flag count is set before regParam0,
            // which fills the paramFlags slots that the test reads back.
            process.reset(def->createProcessObject());
            process->def = def;
            process->name = &name;
            module->owner = dynamic_cast<CAudioProcessTerminalBase*>(process.get());
            module->setParamFlagCount(4);
            module->regParam0();
            module->init();
        }
    };
};

} // namespace

TEST_F(FilterObjectTest, ProductDocumentBuildsTheGeneratorsAndTheirArray)
{
    ASSERT_EQ(messageOf(shared->loadXMLData("SharedData.xml", true)), "");
    auto* array = dynamic_cast<CAudioFilterGenArray*>(shared->findObject("audio.fltarray.std"));
    ASSERT_NE(array, nullptr);
    // Six generators: slot 0 is the bypass, slot 1 the peak, slots 2 to 5 the RBJ kinds; slot 6
    // lies past the length and yields null.
    EXPECT_EQ(array->getLength(), 6);
    EXPECT_NE(dynamic_cast<const CAudioFilterBypassGen*>(array->getFilterGenerator(0)), nullptr);
    auto* peak = dynamic_cast<const CAudioFilterKorrelGen*>(array->getFilterGenerator(1));
    ASSERT_NE(peak, nullptr);
    EXPECT_EQ(peak->type, 1);
    // Indexed by i - 2, so slot 2 expects 7 and slot 5 expects 1.
    const int rbjTypes[] = {7, 8, 0, 1}; // Lo-shelf, Hi-shelf, Lo-pass, Hi-pass
    for (int i = 2; i < 6; ++i) {
        auto* g = dynamic_cast<const CAudioFilterRBJGen*>(array->getFilterGenerator(i));
        ASSERT_NE(g, nullptr) << i;
        EXPECT_EQ(g->type, rbjTypes[i - 2]);
        EXPECT_FALSE(g->isQ || g->isType2 || g->isInverted);
    }
    EXPECT_EQ(array->getFilterGenerator(6), nullptr);

    // Every kind's definition in the document is of its class.
    const struct {
        const char* tag;
        int count;
    } kinds[] = {{CModNodeDef::Tag, 2},   {CModDenormNoiseDef::Tag, 1}, {CModGainDef::Tag, 2},
                 {CModBypassDef::Tag, 2}, {CModOutputDef::Tag, 1},      {CModFilterIIRDef::Tag, 1}};
    // Each kind is counted over the whole shared tree, so a tag defined more or fewer times than
    // listed fails with that tag in the message.
    for (const auto& k : kinds) {
        int count = 0;
        countKind(shared, k.tag, count);
        EXPECT_EQ(count, k.count) << k.tag;
    }

    // The equaliser's definition makes its kind, and a module binds the
    // array and the generator parameters by name.
    auto* def = dynamic_cast<CModFilterIIRDef*>(findByTag(shared, CModFilterIIRDef::Tag));
    ASSERT_NE(def, nullptr);
    ModuleOf m(def);
    EXPECT_NE(dynamic_cast<CModFilterIIR*>(m.process.get()), nullptr);
    // The module resolved the definition's array reference to the same object that findObject
    // returns for the array's path.
    EXPECT_EQ(m.module->band.genArray, array);
    // Three generator parameter names, bound to indices 0, 1 and 2 in that order.
    ASSERT_EQ(m.module->band.paramNames.getItemCount(), 3);
    EXPECT_EQ(m.module->band.paramNames["freq"], 0);
    EXPECT_EQ(m.module->band.paramNames["gain"], 1);
    EXPECT_EQ(m.module->band.paramNames["bw"], 2);
    EXPECT_EQ(m.module->band.paramStorages.getItemCount(), 3);
    // Slot 0 flags the type, the generator slots share one flag.
    EXPECT_EQ(m.module->paramFlags[0], &m.module->typeChanged);
    EXPECT_EQ(m.module->paramFlags[1], &m.module->paramsChanged);
    EXPECT_EQ(m.module->paramFlags[3], &m.module->paramsChanged);
    // A second init (a spare taken again) binds nothing twice.
    m.module->init();
    EXPECT_EQ(m.module->band.paramStorages.getItemCount(), 3);
}

TEST_F(FilterObjectTest, InvalidSettingsFailInitialisation)
{
    const struct {
        const char* tag;
        const char* type;
    } rows[] = {{CAudioFilterRBJGen::Tag, "11"},
                {CAudioFilterRBJGen::Tag, "-1"},
                {CAudioFilterRBJGen::Tag, "x"},
                {CAudioFilterKorrelGen::Tag, "6"},
                {CAudioFilterKorrelGen::Tag, "-3"}};
    // Each row is either out of range for its generator or not a number at all; the error message
    // must quote the rejected text exactly as given.
    for (const auto& r : rows) {
        CObject* made = nullptr;
        const std::string message = messageOf(makeDef(made, r.tag, {{"type", r.type}}));
        EXPECT_NE(message.find(std::string("Invalid filter type '") + r.type + "' specified."), std::string::npos)
            << r.tag << " " << r.type << ": " << message;
    }
    CAudioFilterRBJGen* missing = nullptr;
    // With no type attribute, init succeeds and the type falls back to LowPass.
    EXPECT_EQ(makeDef(missing, CAudioFilterRBJGen::Tag, {}), 0);
    EXPECT_EQ(missing->type, CAudioFilterRBJGen::LowPass);
    CAudioFilterRBJGen* flags = nullptr;
    // Only the flags that are given are set; isType2 was not given and stays false.
    EXPECT_EQ(makeDef(flags, CAudioFilterRBJGen::Tag, {{"type", "2"}, {"is-q", "true"}, {"is-inverted", "true"}}), 0);
    EXPECT_TRUE(flags->isQ && flags->isInverted && !flags->isType2);
}

TEST_F(FilterObjectTest, ArrayItemsNeedAnArrayParentAndAGenerator)
{
    ASSERT_EQ(messageOf(shared->loadXMLData("SharedData.xml", true)), "");
    // Under a plain object.
    CAudioFilterGenArrayItem* item = nullptr;
    EXPECT_NE(messageOf(makeDef(item, CAudioFilterGenArrayItem::Tag, {{"fltgen", "shared::audio.flt.bypass"}}))
                  .find("CAudioFilterGenArray class parent expected."),
              std::string::npos);

    // Under an array: a converter is no generator, and an empty name fails.
    CObject* array = add(shared, "arr", CAudioFilterGenArray::Tag);
    const Attrs bad[] = {{{"fltgen", "shared::audio.paramcvt.gain"}}, {{"index", "1"}}};
    for (const Attrs& attrs : bad) {
        // Each bad item stays in the array after its init fails; only the init message is checked.
        CObject* child = add(array, "item", CAudioFilterGenArrayItem::Tag);
        for (auto const& [name, value] : attrs)
            child->setAttribute(name.c_str(), value.c_str(), false);
        const std::string message = messageOf(child->init());
        EXPECT_NE(message, "") << attrs[0].first;
    }
    CObject* good = add(array, "item", CAudioFilterGenArrayItem::Tag);
    good->setAttribute("fltgen", "shared::audio.flt.hp2_rbj", false);
    EXPECT_EQ(good->init(), 0);
    EXPECT_EQ(static_cast<CAudioFilterGenArrayItem*>(good)->index, 0); // no "index": slot 0
    // The good item has no index attribute and so takes slot 0; after the array's initChilds, slot
    // 0 resolves to the named generator.
    EXPECT_EQ(array->initChilds(), 0);
    EXPECT_EQ(static_cast<CAudioFilterGenArray*>(array)->getFilterGenerator(0),
              shared->findObject("audio.flt.hp2_rbj"));
}

TEST_F(FilterObjectTest, AMissingGeneratorArrayIsLoggedAndTheBandPasses)
{
    // No gen-array attribute is given, so the logged name below is an empty pair of quotes.
    CModFilterIIRDef* def = nullptr;
    ASSERT_EQ(makeDef(def, CModFilterIIRDef::Tag, {{"xfade-length", "0.015"}}), 0);
    // Cleared after the definition is built, so the last console line comes from the module's init
    // and not from loading.
    console.lines.clear();
    ModuleOf m(def);
    EXPECT_EQ(m.module->band.genArray, nullptr);
    ASSERT_FALSE(console.lines.empty());
    // The line quotes the attribute name and its value, then "// " and the process name taken from
    // ModuleOf.
    EXPECT_EQ(console.lines.back(), "The 'gen-array' '' not found. // modEQ");

    CModFilterIIRDef* wrong = nullptr;
    // A reference to an object that does not exist still lets the definition load; the problem
    // shows only when a module is initialised, and its genArray stays null.
    ASSERT_EQ(makeDef(wrong, CModFilterIIRDef::Tag, {{"gen-array", "shared::nothing"}}), 0);
    console.lines.clear();
    ModuleOf n(wrong);
    EXPECT_EQ(n.module->band.genArray, nullptr);
    EXPECT_EQ(console.lines.back(), "The 'gen-array' 'shared::nothing' not found. // modEQ");
}
