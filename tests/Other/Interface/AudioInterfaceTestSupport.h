#pragma once
// The audio interface base in tests: an instance tree with the environment,
// the parameter and visualisation collectors, a base connector that records
// every message it is asked to deliver, and the interface object, with a
// stand-in for the plug-in core as its data provider. Editor messages are
// built as an editor builds them and run through the connector.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "Audio/ParamTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/ObjectTestSupport.h"
#include "Other/Interface/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"
#include "Other/Interface/CParamInterfaceMessage.h"

#include "EditorMessageSupport.h"

namespace ziqtest {

// One delivered message: its address, its name and the bytes after the name.
struct SentMessage {
    int clientId = 0;
    std::string name;
    std::vector<unsigned char> fields;

    // The fields read as 32-bit integers, for messages made of them only.
    std::vector<int> ints() const
    {
        std::vector<int> out;
        ziq::CMemoryReader reader(fields.data(), static_cast<int>(fields.size()));
        int value = 0;
        for (size_t i = 0; i + 4 <= fields.size(); i += 4) {
            EXPECT_EQ(reader.readInt32(value), 0);
            out.push_back(value);
        }
        return out;
    }
};

// Records what the audio side hands over for the editors.
class RecordingBaseConnector : public ziq::CParamInterfaceBaseConnector {
public:
    static constexpr char const* Tag = "test:recording-base-connector";
    static ziq::CObject* create() { return new RecordingBaseConnector; }

    std::vector<SentMessage> sent;

    void sendDataToClient(int clientId, ziq::CParamMessageBuffer& data) override
    {
        SentMessage message;
        message.clientId = clientId;
        ziq::CMemoryReader reader(data);
        ziq::CString name;
        EXPECT_EQ(reader.readString(name), 0);
        message.name = narrow(name);
        long long position = 0;
        reader.getPosition(position);
        message.fields.assign(data.getData() + position, data.getData() + data.getSize());
        sent.push_back(message);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto const& m : sent)
            out.push_back(m.name);
        return out;
    }
};

// The plug-in core as the interface sees it.
class FakeDataProvider : public ziq::CAudioInterfaceDataProvider {
public:
    int internalChannels = 4;
    int groups = 2;
    int inputs = 2;
    int outputs = 2;
    int sidechains = 0;
    double sampleRate = 44100.0;
    // "begin g<group> e<element>", "end ...", "import".
    std::vector<std::string> log;
    std::vector<ziq::CAudioParam*> editedParams;

    int getInternalChannelCount() const override { return internalChannels; }
    int getGroupCount() const override { return groups; }
    int getInputChannelCount() const override { return inputs; }
    int getOutputChannelCount() const override { return outputs; }
    int getSidechainChannelCount() const override { return sidechains; }
    double getSampleRate() const override { return sampleRate; }
    void beginParamEdit(ziq::CAudioParam* param, int group, int element) override
    {
        edit("begin", param, group, element);
    }
    void endParamEdit(ziq::CAudioParam* param, int group, int element) override { edit("end", param, group, element); }
    void importChannelLabels() override { log.push_back("import"); }

private:
    void edit(char const* what, ziq::CAudioParam* param, int group, int element)
    {
        log.push_back(std::string(what) + " g" + std::to_string(group) + " e" + std::to_string(element));
        editedParams.push_back(param);
    }
};

// The shared definition the collector's enable parameters take, under the
// shared "audio" node that holds the converter "paramcvt.num".
inline void defineEnableViz(ziq::CObject* audio)
{
    ziq::CObject* def = nullptr;
    ASSERT_EQ(audio->addChild(def, ziq::CAudioParamDef::Tag, "param-enable-viz", false), 0);
    std::pair<char const*, char const*> const attributes[] = {
        {"converter", "audio.paramcvt.num"}, {"element-size", "1"}, {"is-global", "true"}, {"is-single-group", "true"},
        {"is-single-element", "true"},       {"min-values", "0"},   {"max-values", "1"},   {"def-values", "0"},
    };
    for (auto const& [name, value] : attributes)
        def->setAttribute(ziq::CString(name), ziq::CString(value), false);
    auto const lines = takeLines(def->init());
    ASSERT_TRUE(lines.empty()) << lines[0];
    EXPECT_EQ(def->initAttrs(), 0);
    EXPECT_EQ(def->initChilds(), 0);
}

class AudioInterfaceFixture : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        using namespace ziq;
        ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
        ensureClass(CAudioParamCollector::Tag, &CAudioParamCollector::create, &CAudioParamCollector::registerHandlers);
        ensureClass(CAudioVizCollector::Tag, &CAudioVizCollector::create, &CAudioVizCollector::registerHandlers);
        ensureClass(RecordingBaseConnector::Tag, &RecordingBaseConnector::create, &CObject::registerHandlers);
        ensureClass(CAudioInterfaceBase::Tag, &CAudioInterfaceBase::create, &CAudioInterfaceBase::registerHandlers);
        ensureClass(CAudioParamDef::Tag, &CAudioParamDef::create, &CAudioParamDef::registerHandlers);
        ensureClass(CNumConverter::Tag, &CNumConverter::create, &CObject::registerHandlers);
        // The shared definition the collector's enable parameters take.
        CObject* audio = add(shared, "audio");
        build(add(audio, "paramcvt"), "num", CNumConverter::Tag);
        defineEnableViz(audio);
        plugin = add(makeRoot(), "plugin");
        build(plugin, "audio-env", CAudioEnv::Tag);
        paramCollector = static_cast<CAudioParamCollector*>(
            buildWith(plugin, "param-collector", CAudioParamCollector::Tag, {{"env", "^audio-env"}}));
        vizCollector = static_cast<CAudioVizCollector*>(
            buildWith(plugin, "viz-collector", CAudioVizCollector::Tag,
                      {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}));
        connector = static_cast<RecordingBaseConnector*>(
            build(plugin, "interface-base-connector", RecordingBaseConnector::Tag));
        base = static_cast<CAudioInterfaceBase*>(add(plugin, "interface-base", CAudioInterfaceBase::Tag));
        for (auto const& [name, value] : DocumentAttributes)
            base->setAttribute(CString(name), CString(value), false);
    }

    void TearDown() override
    {
        if (base && !released)
            base->releaseBridges();
        TreeFixture::TearDown();
    }

    // The attributes the product's document gives the interface object.
    static constexpr std::pair<char const*, char const*> DocumentAttributes[] = {
        {"base-connector", "^interface-base-connector"},
        {"undo-count-max", "32"},
        {"param-collector", "^param-collector"},
        {"viz-collector", "^viz-collector"},
    };

    // Initialises the interface and gives it the provider, as the core does.
    void start()
    {
        ASSERT_EQ(firstLine(base->init()), "");
        base->setDataProvider(&provider);
    }

    void release()
    {
        base->releaseBridges();
        released = true;
    }

    // Runs an editor message as the in-process client connector does.
    long run(EditorMessage& message)
    {
        ziq::CParamMessageBuffer bytes = message.take();
        ziq::CMemoryReader reader(bytes);
        return connector->processClientData(reader);
    }
    // Expects success.
    void runOk(EditorMessage& message) { EXPECT_EQ(firstLine(run(message)), ""); }

    static std::string firstLine(long code)
    {
        auto lines = takeLines(code);
        return lines.empty() ? std::string() : lines.front();
    }

    static ziq::CObject* buildWith(ziq::CObject* parent, char const* name, char const* tag,
                                   std::vector<std::pair<char const*, char const*>> const& attributes)
    {
        ziq::CObject* child = add(parent, name, tag);
        for (auto const& [key, value] : attributes)
            child->setAttribute(ziq::CString(key), ziq::CString(value), false);
        EXPECT_EQ(firstLine(child->init()), "");
        EXPECT_EQ(child->initAttrs(), 0);
        EXPECT_EQ(child->initChilds(), 0);
        return child;
    }

    ziq::CObject* plugin = nullptr;
    ziq::CAudioParamCollector* paramCollector = nullptr;
    ziq::CAudioVizCollector* vizCollector = nullptr;
    RecordingBaseConnector* connector = nullptr;
    ziq::CAudioInterfaceBase* base = nullptr;
    FakeDataProvider provider;
    bool released = false;
};

} // namespace ziqtest
