#pragma once
// What the render job needs of the thing it renders through. The product's
// instance implements it; tests use small stand-ins.
#include <string>
#include <vector>

namespace ziq {

class CRenderEngine {
public:
    struct ParamInfo {
        std::string name;  // the name --param takes
        std::string label; // shown in the help text
        std::string range; // limits and unit, as text
    };

    virtual ~CRenderEngine() = default;

    // What setParam had to say about values it took (one out of range, and
    // the value used in its place); the render shows them as warnings.
    std::vector<std::string> paramWarnings;

    // Each returns an empty text on success, else the message to show.
    virtual std::string selectProgram(int program) = 0;
    virtual std::string setParam(const std::string& name, const std::string& valueText) = 0;
    // Called once before the first block.
    virtual std::string prepare(double sampleRate, int maxBlockFrames, int inputChannels) = 0;

    virtual int getOutputChannels() const = 0;
    // The longest stretch the output can stay silent while sound is still
    // inside (a pre-delay, a loop between its echoes), in seconds at the
    // current settings; the automatic tail waits longer than that.
    virtual double getLongestDelaySeconds() const { return 0.0; }
    // The tail the effect reports to a host, in seconds, once prepared: the
    // longest the automatic tail runs. 0 when it reports none.
    virtual double getReportedTailSeconds() const { return 0.0; }
    virtual std::vector<ParamInfo> listParams() const = 0;
    // The factory programs' names by number; empty when the engine cannot tell.
    virtual std::vector<std::string> listPrograms() const { return {}; }

    // The instance's whole state in a file, read back before the program
    // and parameters, written after the render.
    virtual std::string loadState(const std::string& path) { return "this engine cannot read '" + path + "'"; }
    virtual std::string saveState(const std::string& path) { return "this engine cannot write '" + path + "'"; }

    // Frames never exceed the prepared block length.
    virtual void process(const double* const* inputs, double* const* outputs, int frames) = 0;
};

} // namespace ziq
