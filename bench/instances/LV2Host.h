/*
 * A small LV2 host on lilv, built in a fixed order: the constructor loads the world and builds the
 * URID table, options and shared features; find() picks the plug-in; add() makes, connects and
 * activates instances of it; run() runs them all. The URID map, log and options hand plug-ins
 * pointers into the Host itself, so a Host is never copied and must outlive every instance it
 * made. Each instance lives on the heap, so the schedule handle, control values and atom buffers
 * its ports point at keep their addresses as more instances are added. Worker work runs inside the
 * plug-in's own run call, and its responses are handed back straight after that run.
 */
#pragma once
// What lv2-instances and lv2-apply share: a small LV2 host on lilv. It finds
// one plug-in by URI and makes instances of it with every control input at
// its default, audio ports on the caller's blocks, and every other port on
// a dummy buffer. A plug-in gets the features a minimal host gives: URID
// map and unmap, options (block lengths, sample rate), bounded block length,
// a log to standard error and a worker that runs its work at once.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lv2bench {

class Host {
public:
    // The world is loaded here, before a caller's clock starts: a host has
    // its catalogue of plug-ins before it makes an instance.
    Host(double rate, int block) : rate(rate), block(block), world(lilv_world_new())
    {
        lilv_world_load_all(world);
        // These class nodes, like every node made by uriNode, are freed only in the destructor.
        audioPort = uriNode(LV2_CORE__AudioPort);
        controlPort = uriNode(LV2_CORE__ControlPort);
        inputPort = uriNode(LV2_CORE__InputPort);
        atomPort = uriNode(LV2_ATOM__AtomPort);
        minimumSize = uriNode(LV2_RESIZE_PORT__minimumSize);

        // The handle is this Host, so the static callbacks reach its URID table; this is why
        // copying is deleted.
        mapData = {this, &Host::mapUri};
        unmapData = {this, &Host::unmapUri};
        logData = {this, &Host::logPrintf, &Host::logVPrintf};
        // All three lengths equal block, so the plug-in is told each run has exactly block frames.
        maxBlock = minBlock = nominalBlock = block;
        sampleRate = float(rate);
        // The first URIs mapped get the first ids: Int is 1 and Float is 2, then the four option
        // keys get 3 to 6.
        const LV2_URID intType = map(LV2_ATOM__Int), floatType = map(LV2_ATOM__Float);
        // The all-zero entry ends the array, and each value points at a Host member that must
        // outlive every instance.
        options = {
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock},
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &nominalBlock},
            {LV2_OPTIONS_INSTANCE, 0, map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType, &sampleRate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        // Sequence marks empty input sequences; Chunk resets output atom headers before each run.
        sequenceType = map(LV2_ATOM__Sequence);
        chunkType = map(LV2_ATOM__Chunk);
        // options.data() is taken only after options is filled, and options is never changed
        // later, so this pointer stays valid.
        shared = {{LV2_URID__map, &mapData},
                  {LV2_URID__unmap, &unmapData},
                  {LV2_OPTIONS__options, options.data()},
                  {LV2_BUF_SIZE__boundedBlockLength, nullptr},
                  {LV2_LOG__log, &logData}};
    }

    // Instances are deactivated and freed before the world their plug-in came from.
    ~Host()
    {
        for (auto& i : instances) {
            lilv_instance_deactivate(i->instance);
            lilv_instance_free(i->instance);
        }
        for (LilvNode* n : nodes)
            lilv_node_free(n);
        lilv_world_free(world);
    }

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // An empty string when found; else a message listing what is installed.
    std::string find(const char* uri)
    {
        // A failed lookup leaves plugin null; audioInputs and audioOutputs then give 0, and add
        // must not be called.
        const LilvPlugins* all = lilv_world_get_all_plugins(world);
        plugin = lilv_plugins_get_by_uri(all, uriNode(uri));
        if (plugin)
            return "";
        std::string problem = std::string("no LV2 plug-in <") + uri + ">; installed:";
        LILV_FOREACH(plugins, i, all)
        problem += std::string("\n  ") + lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(all, i)));
        return problem + "\n(Debian's dragonfly-reverb-lv2 installs Dragonfly Hall; LV2_PATH says where to look)";
    }

    int audioInputs() const { return countAudio(true); }
    int audioOutputs() const { return countAudio(false); }

    // One more instance, activated, its audio ports on ins and outs (a port
    // past the last channel shares the last). Empty string or why not.
    std::string add(float* const* ins, int inCount, float* const* outs, int outCount)
    {
        // Kept on the heap: the schedule handle and port buffers point into this Instance, so it
        // must not move.
        auto made = std::make_unique<Instance>();
        Instance& in = *made;
        in.schedule = {&in.worker, &Worker::schedule};
        in.scheduleFeature = {LV2_WORKER__schedule, &in.schedule};
        // The shared features plus this instance's own schedule feature, ended by the null that
        // LV2 requires.
        std::vector<const LV2_Feature*> features;
        for (const LV2_Feature& f : shared)
            features.push_back(&f);
        features.push_back(&in.scheduleFeature);
        features.push_back(nullptr);
        in.instance = lilv_plugin_instantiate(plugin, rate, features.data());
        if (!in.instance)
            return "the plug-in refused to instantiate" + missingFeatures(features);

        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(ports), lows(ports), highs(ports);
        // lilv gives NaN wherever the plug-in states no value, which is what the control branch
        // tests for.
        lilv_plugin_get_port_ranges_float(plugin, lows.data(), highs.data(), defaults.data());
        // One float per port, indexed by port number and never resized, so &controls[p] stays
        // valid.
        in.controls.resize(ports);
        int audioIn = 0, audioOut = 0;
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool input = lilv_port_is_a(plugin, port, inputPort);
            void* at = nullptr;
            if (lilv_port_is_a(plugin, port, audioPort)) {
                // Both counts must be at least 1. For example, with inCount 2 and three audio
                // inputs, the ports get ins[0], ins[1] and ins[1].
                at = input ? ins[std::min(audioIn++, inCount - 1)] : outs[std::min(audioOut++, outCount - 1)];
            } else if (lilv_port_is_a(plugin, port, controlPort)) {
                float& c = in.controls[p];
                // The default if one is stated, else the lower bound, else 0.
                c = !std::isnan(defaults[p]) ? defaults[p] : !std::isnan(lows[p]) ? lows[p] : 0.0f;
                at = &c;
            } else if (lilv_port_is_a(plugin, port, atomPort)) {
                // An empty sequence in; out, the whole buffer offered each run.
                size_t bytes = 8192;
                if (LilvNode* m = lilv_port_get(plugin, port, minimumSize)) {
                    // A negative minimum counts as 0, so a buffer is never below 8192 bytes.
                    bytes = std::max(bytes, size_t(std::max(lilv_node_as_int(m), 0)));
                    lilv_node_free(m);
                }
                // Words of uint64_t keep atoms 8-byte aligned, and the extra word makes room for
                // the header: 8192 bytes become 1025 words.
                in.atoms.emplace_back(bytes / sizeof(uint64_t) + 1);
                auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(in.atoms.back().data());
                if (input) {
                    // The size covers only the body header, so the sequence holds no events.
                    atom->atom = {uint32_t(sizeof(LV2_Atom_Sequence_Body)), sequenceType};
                    atom->body = {0, 0};
                } else {
                    // The capacity is the buffer less the atom header; run() writes it back into
                    // the header before each run.
                    in.atomOutputs.push_back({&atom->atom, uint32_t(bytes - sizeof(LV2_Atom))});
                }
                at = atom;
            } else {
                // CV or unknown: a block of samples, at least 8 KB.
                in.atoms.emplace_back(std::max(size_t(block) * sizeof(float), size_t(8192)) / sizeof(uint64_t));
                at = in.atoms.back().data();
            }
            lilv_instance_connect_port(in.instance, p, at);
        }
        // This is null when the plug-in has no worker interface: schedule then fails and deliver
        // does nothing.
        in.worker.iface = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(in.instance, LV2_WORKER__interface));
        in.worker.handle = lilv_instance_get_handle(in.instance);
        in.worker.responses.reserve(64);
        lilv_instance_activate(in.instance);
        instances.push_back(std::move(made));
        return "";
    }

    size_t size() const { return instances.size(); }

    // Every instance in turn, one block each.
    void run(int frames)
    {
        for (auto& i : instances) {
            // The plug-in overwrites an output header with what it wrote, so each run starts from
            // full capacity again.
            for (auto& [atom, capacity] : i->atomOutputs)
                *atom = {capacity, chunkType};
            lilv_instance_run(i->instance, uint32_t(frames));
            // Responses to work scheduled during this run reach the plug-in only after the run
            // returns.
            i->worker.deliver();
        }
    }

private:
    // Work runs as soon as it is asked; its responses reach the plug-in
    // after the run that asked.
    struct Worker {
        const LV2_Worker_Interface* iface = nullptr;
        LV2_Handle handle = nullptr;
        std::vector<std::vector<uint8_t>> responses;

        // The work runs at once, on the caller's thread, inside the plug-in's own run.
        static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
        {
            auto* w = static_cast<Worker*>(h);
            if (!w->iface || !w->iface->work)
                return LV2_WORKER_ERR_UNKNOWN;
            return w->iface->work(w->handle, &Worker::respond, w, size, data);
        }
        static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
        {
            auto* w = static_cast<Worker*>(h);
            const auto* bytes = static_cast<const uint8_t*>(data);
            // The bytes are copied, so the plug-in's buffer need not outlive this call.
            w->responses.emplace_back(bytes, bytes + size);
            return LV2_WORKER_SUCCESS;
        }
        void deliver()
        {
            // Without an interface schedule always failed, so responses is already empty.
            if (!iface)
                return;
            if (iface->work_response)
                for (const auto& r : responses)
                    iface->work_response(handle, uint32_t(r.size()), r.data());
            responses.clear();
            if (iface->end_run)
                iface->end_run(handle);
        }
    };

    struct Instance {
        LilvInstance* instance = nullptr;
        std::vector<float> controls;
        // Both atom buffers and the other-port buffers live here; each inner vector is never
        // resized, so its data() pointer stays put.
        std::vector<std::vector<uint64_t>> atoms;
        // Each pair holds an output's atom header and its capacity in bytes, not counting the
        // header.
        std::vector<std::pair<LV2_Atom*, uint32_t>> atomOutputs;
        Worker worker;
        LV2_Worker_Schedule schedule{};
        LV2_Feature scheduleFeature{};
    };

    LilvNode* uriNode(const char* uri)
    {
        nodes.push_back(lilv_new_uri(world, uri));
        return nodes.back();
    }

    int countAudio(bool input) const
    {
        int n = 0;
        // The null test sits in the loop condition, so with no plug-in the count is 0.
        for (uint32_t p = 0; plugin && p < lilv_plugin_get_num_ports(plugin); ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            n += lilv_port_is_a(plugin, port, audioPort) && lilv_port_is_a(plugin, port, inputPort) == input;
        }
        return n;
    }

    // The features the plug-in requires that this host did not give.
    std::string missingFeatures(const std::vector<const LV2_Feature*>& given) const
    {
        std::string missing;
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        LILV_FOREACH(nodes, i, required)
        {
            const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
            // The null terminator is skipped by the f test.
            if (std::none_of(given.begin(), given.end(),
                             [&](const LV2_Feature* f) { return f && std::strcmp(f->URI, uri) == 0; }))
                missing += std::string(missing.empty() ? "" : ", ") + uri;
        }
        lilv_nodes_free(required);
        // For example: " (it requires features this host lacks: a, b)".
        return missing.empty() ? " (every feature it requires was given; see its log above)"
                               : " (it requires features this host lacks: " + missing + ")";
    }

    LV2_URID map(const char* uri)
    {
        // Ids start at 1 and a repeated URI gets its first id back, so uris[id - 1] holds the URI
        // for id.
        auto [at, added] = ids.emplace(uri, LV2_URID(uris.size() + 1));
        if (added)
            uris.push_back(at->first);
        return at->second;
    }
    static LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*>(h)->map(uri); }
    static const char* unmapUri(LV2_URID_Unmap_Handle h, LV2_URID id)
    {
        auto* host = static_cast<Host*>(h);
        // 0 and any id not yet handed out give nullptr.
        return id >= 1 && id <= host->uris.size() ? host->uris[id - 1].c_str() : nullptr;
    }
    static int logVPrintf(LV2_Log_Handle, LV2_URID, const char* format, va_list args)
    {
        std::fprintf(stderr, "plug-in: ");
        // The return counts only the plug-in's text, not the prefix, and the message type is
        // ignored.
        return std::vfprintf(stderr, format, args);
    }
    static int logPrintf(LV2_Log_Handle h, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int n = logVPrintf(h, type, format, args);
        va_end(args);
        return n;
    }

    double rate;
    int block;
    LilvWorld* world;
    std::vector<LilvNode*> nodes;
    LilvNode *audioPort, *controlPort, *inputPort, *atomPort, *minimumSize;
    // This is set by find; add, countAudio and missingFeatures read it.
    const LilvPlugin* plugin = nullptr;

    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID sequenceType = 0, chunkType = 0;
    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};
    LV2_Log_Log logData{};
    // These are the option values that the options entries point at.
    int32_t maxBlock = 0, minBlock = 0, nominalBlock = 0;
    float sampleRate = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> shared;
    std::vector<std::unique_ptr<Instance>> instances;
};

} // namespace lv2bench
