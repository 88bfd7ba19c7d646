#pragma once
// Undo tests: a stand-in for the parameters' write path that keeps one
// storage per parameter name and logs every batch and change it is given,
// and edits that capture into a step as the write path does.
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamUndoData.h"
#include "ParamStorageTestSupport.h"

namespace ziq::test {

class FakeParams : public CAudioParamUndoTarget {
public:
    // "begin", "<name> g<group> n<count>: <values or texts>", "end".
    std::vector<std::string> log;
    std::vector<void*> sources; // source of each change, in order

    CAudioParamStorage& real(std::string const& name) { return make(name, RealLayout); }
    CAudioParamStorage& strings(std::string const& name) { return make(name, StringLayout); }
    CAudioParamStorage& at(std::string const& name) { return *storages.at(name); }

    // One write of the write path: original state, the change, new state.
    void edit(CAudioParamUndoData& step, std::string const& name, int group, int first,
              std::vector<double> const& values, bool setCount = false)
    {
        CAudioParamStorage& s = at(name);
        step.storeOriginalData(CString(name.c_str()), group, s, false);
        apply(s, group, first, values, setCount);
        step.storeNewData(CString(name.c_str()), group, s, false);
    }

    void editTexts(CAudioParamUndoData& step, std::string const& name, int group, int first,
                   std::vector<std::string> const& texts)
    {
        CAudioParamStorage& s = at(name);
        step.storeOriginalData(CString(name.c_str()), group, s, false);
        applyTexts(s, group, first, texts);
        step.storeNewData(CString(name.c_str()), group, s, false);
    }

    void beginUndoBatch() override { log.push_back("begin"); }
    void endUndoBatch() override { log.push_back("end"); }
    void applyUndoChange(CString const& paramName, CAudioParamChangeData const& change) override
    {
        std::ostringstream line;
        line << utf8Of(paramName) << " g" << change.group << " n" << change.elementCount << ":";
        int const numbers = change.elementCount * change.info.elementSize;
        for (int i = 0; i < numbers; ++i) {
            if (change.info.isItemData())
                line << " " << utf8Of(change.data->getString(CAudioParamData::idOfValue(change.values[i])));
            else
                line << " " << change.values[i];
        }
        log.push_back(line.str());
        sources.push_back(change.source);
        auto it = storages.find(utf8Of(paramName));
        if (it != storages.end())
            it->second->setElements(change);
    }

private:
    CAudioParamStorage& make(std::string const& name, CAudioParamStorageInfo const& layout)
    {
        auto& s = storages[name];
        s = std::make_unique<CAudioParamStorage>();
        s->setInfo(layout);
        return *s;
    }

    std::map<std::string, std::unique_ptr<CAudioParamStorage>> storages;
};

} // namespace ziq::test
