#pragma once
// The render engine of the product: one instance built by the plug-in core
// without a host, its factory programs through the master registry and its
// parameters by short name.
// The application (classes, resources, shared tree) must be started first.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CRenderEngine.h"

namespace ziq {

class CAudioParam;

class CQuendraluxEngine : public CRenderEngine {
public:
    CQuendraluxEngine();
    ~CQuendraluxEngine() override;
    CQuendraluxEngine(const CQuendraluxEngine&) = delete;
    CQuendraluxEngine& operator=(const CQuendraluxEngine&) = delete;

    // Builds the instance; empty on success, else the message.
    std::string build();

    std::string selectProgram(int program) override;
    std::string setParam(const std::string& name, const std::string& valueText) override;
    std::string prepare(double sampleRate, int maxBlockFrames, int inputChannels) override;
    int getOutputChannels() const override;
    double getLongestDelaySeconds() const override;
    double getReportedTailSeconds() const override;
    std::vector<ParamInfo> listParams() const override;
    void process(const double* const* inputs, double* const* outputs, int frames) override;

private:
    struct Instance;

    std::string validNames() const;
    // The real value of a parameter by short name, or `def` without one.
    double valueOf(const std::string& name, double def) const;

    std::unique_ptr<Instance> instance;
    // Short name to the parameter it sets, in name order.
    std::map<std::string, CAudioParam*> params;
    int inputChannels = 0;
};

} // namespace ziq
