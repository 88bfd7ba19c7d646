#pragma once
// The render engine through a built VST3 bundle, the way a host sees it: the
// module's entry points, the factory, the component and its controller, the
// controller's normalised values and the plug-in's own value texts, the
// program-list parameter, and process calls with the host's process data.
#include <map>
#include <string>
#include <vector>

#include "CRenderEngine.h"
#include "CVST3Effect.h"

namespace ziq {

class CVST3Engine : public CRenderEngine {
public:
    // The largest state file read back; a stored state is a few kilobytes.
    static constexpr long long MaxStateBytes = 64ll << 20;

    CVST3Engine() = default;
    ~CVST3Engine() override;
    CVST3Engine(const CVST3Engine&) = delete;
    CVST3Engine& operator=(const CVST3Engine&) = delete;

    // Loads the bundle and creates the effect; empty on success, else the
    // message. The module is left again when the engine goes.
    std::string open(const std::string& bundlePath);

    std::string selectProgram(int program) override;
    std::vector<std::string> listPrograms() const override;
    std::string setParam(const std::string& name, const std::string& valueText) override;
    std::string prepare(double sampleRate, int maxBlockFrames, int inputChannels) override;
    int getOutputChannels() const override { return 2; }
    double getLongestDelaySeconds() const override;
    double getReportedTailSeconds() const override;
    std::vector<ParamInfo> listParams() const override;
    void process(const double* const* inputs, double* const* outputs, int frames) override;
    std::string loadState(const std::string& path) override;
    std::string saveState(const std::string& path) override;

private:
    void close();
    // One process call with the host's process data for the stereo buses.
    vst::tresult runBlock(double* const* in, double* const* out, int frames);
    std::string validNames() const;

    CVST3Effect effect;
    // The effect's, while it is open.
    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
    vst::IEditController* controller = nullptr;
    int inputChannels = 0;
    double preparedRate = 0.0;
    // --param name to the host parameters it sets (an EQ gain sets all its
    // bands), in name order.
    std::map<std::string, std::vector<vst::ParamID>> params;
    std::map<std::string, std::string> labels;
    vst::ParamID programId = 0;
    int programCount = 0;
    bool hasProgramList = false;
};

} // namespace ziq
