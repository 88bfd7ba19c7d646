// quendralux-render through the built VST3 bundle: the module's output bit for
// bit against the framework's own instance, states saved and restored, damaged
// states refused, and the module left exactly once on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CVST3Engine.h"
#include "Core/AppDataTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Support/EnvSupport.h"
#include "Support/ProcessSupport.h"
#include "WaveTestSupport.h"
#include "Core/Basics/ZiqSanitizers.h"

#if defined(ZIQ_UNDER_ASAN)
// The leak checker cannot walk the thread-local storage of a module loaded at
// run time (the plug-in module); leaks are still checked without it.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
#endif

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

class RenderModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The denormal noise is seeded from the clock at load; a fixed seed
        // lets two processes give the same output.
        env.set("ZIQ_NOISE_SEED", "4242");
        // Clicks, a noise burst and a sine: every path of the reverb rings.
        std::vector<std::vector<double>> signal(2, std::vector<double>(24000, 0.0));
        unsigned state = 7;
        for (size_t i = 0; i < signal[0].size(); ++i) {
            state = state * 1103515245u + 12345u;
            const double noise = (i > 9000 && i < 10000) ? (double(state >> 16 & 0x7FFF) / 32768.0 - 0.5) : 0.0;
            signal[0][i] = (i % 6000 == 0 ? 0.9 : 0.0) + noise + 0.1 * std::sin(0.003 * double(i));
            signal[1][i] = (i % 7000 == 0 ? 0.7 : 0.0) - noise;
        }
        ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 32, true, signal), "");
    }

    Outcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), QUENDRALUX_RENDER_BIN);
        auto const exit = ziqtest::runProgram(std::move(args), dir.path("stdout.txt"), dir.path("stderr.txt"), false);
        Outcome result;
        result.status = exit.exited ? exit.status : -1;
        result.err = ziqtest::readFile(dir.path("stderr.txt"));
        return result;
    }

    // The input rendered into `out` with a tail of 1 s; the output's bytes.
    std::string renderWithTail(std::string const& out, std::vector<std::string> const& options)
    {
        std::vector<std::string> args = {in, dir.path(out), "--tail", "1"};
        args.insert(args.end(), options.begin(), options.end());
        Outcome const r = run(args);
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        return ziqtest::readFile(dir.path(out));
    }

    ziqtest::ScopedEnv env;
    ziqtest::TempDir dir;
    std::string const in = dir.path("in.wav");
};

TEST_F(RenderModule, TheModuleRendersAsTheFrameworkInstanceBitForBit)
{
    std::vector<std::vector<std::string>> const cases = {
        {"--program", "0"},
        {"--program", "5", "--param", "time=1500", "--param", "width=40"},
        {"--program", "12", "--param", "eq-gain=3", "--param", "drymute=1", "--block", "300"},
        {"--program", "3", "--param", "predelay=120", "--param", "damphi=5k", "--param", "wetgain=-3.3", "--block",
         "17"},
        {"--program", "18", "--param", "bypass-enable=1"},
    };
    for (auto const& options : cases) {
        std::string trace;
        for (auto const& o : options)
            trace += o + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> module = {in, dir.path("module.wav"), "--tail", "1"};
        module.insert(module.end(), options.begin(), options.end());
        std::vector<std::string> framework = module;
        framework[1] = dir.path("framework.wav");
        framework.push_back("--engine=framework");
        Outcome const a = run(module);
        ASSERT_EQ(a.status, 0) << a.err;
        Outcome const b = run(framework);
        ASSERT_EQ(b.status, 0) << b.err;
        std::string const bytes = ziqtest::readFile(dir.path("module.wav"));
        EXPECT_GT(bytes.size(), 48000u * 2 * 4);
        EXPECT_TRUE(bytes == ziqtest::readFile(dir.path("framework.wav")));
    }
}

TEST_F(RenderModule, AStateSavedRestoresIntoAFreshInstanceAndRendersTheSame)
{
    std::string const state = dir.path("state.bin");
    Outcome const saved = run({in, dir.path("a.wav"), "--program", "7", "--param", "time=2200", "--param", "space=35",
                               "--tail", "1", "--state-out", state});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(std::filesystem::exists(state));
    Outcome const restored = run({in, dir.path("b.wav"), "--state-in", state, "--tail", "1"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    Outcome const plain = run({in, dir.path("c.wav"), "--tail", "1"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string const a = ziqtest::readFile(dir.path("a.wav"));
    EXPECT_TRUE(a == ziqtest::readFile(dir.path("b.wav")));
    EXPECT_FALSE(a == ziqtest::readFile(dir.path("c.wav")));
}

// A user who chose a default preset in the editor (and more: a mode preset,
// banks, an interface scale) gets the factory render unless asking for
// theirs, through either engine; the render's own settings folder is gone
// afterwards.
TEST_F(RenderModule, TheUsersStoredSettingsCountOnlyWhenAskedFor)
{
    env.set("XDG_CONFIG_HOME", dir.path("config"));
    env.set("TMPDIR", dir.path("tmp"));
    std::filesystem::create_directory(dir.path("tmp"));
    std::string const factory = renderWithTail("factory.wav", {});
    auto const helpLists = [&](std::vector<std::string> args) {
        args.insert(args.begin(), QUENDRALUX_RENDER_BIN);
        ziqtest::runProgram(args, dir.path("help.txt"), dir.path("stderr.txt"), false);
        return ziqtest::readFile(dir.path("help.txt"));
    };
    EXPECT_NE(helpLists({"--help"}).find(" 0  Default\n"), std::string::npos);

    auto const planted = ziqtest::runProgram({ZIQ_PLANT_SETTINGS_BIN, dir.path("config")}, dir.path("stdout.txt"),
                                             dir.path("stderr.txt"), false);
    ASSERT_TRUE(planted.exited && planted.status == 0) << ziqtest::readFile(dir.path("stderr.txt"));
    for (std::vector<std::string> const& options :
         {std::vector<std::string>{}, {"--program", "0"}, {"--engine", "framework"}})
        EXPECT_TRUE(renderWithTail("stored.wav", options) == factory) << options.size();
    EXPECT_NE(helpLists({"--help"}).find(" 0  Default\n"), std::string::npos);

    std::string const users = renderWithTail("users.wav", {"--user-settings"});
    EXPECT_FALSE(users == factory);
    EXPECT_TRUE(renderWithTail("users-framework.wav", {"--user-settings", "--engine", "framework"}) == users);
    EXPECT_NE(helpLists({"--help", "--user-settings"}).find(" 0  Space88\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("tmp")));
}

// A damaged stored default (a cut block, an item count past what the record
// holds, bytes that are no block) is kept aside whole by the plug-in a render
// with --user-settings loads, through either engine: the render says so once
// and is the factory render, and a default stored again counts again.
TEST_F(RenderModule, ADamagedDefaultPresetIsKeptAsideToldAndTheFactoryProgramRenders)
{
    env.set("XDG_CONFIG_HOME", dir.path("config"));
    auto const render = [&](std::string const& out, std::vector<std::string> options) {
        std::vector<std::string> args = {in, dir.path(out), "--tail", "1"};
        args.insert(args.end(), options.begin(), options.end());
        Outcome const r = run(args);
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        return std::make_pair(ziqtest::readFile(dir.path(out)), r.err);
    };
    auto const plant = [&] {
        auto const planted = ziqtest::runProgram({ZIQ_PLANT_SETTINGS_BIN, dir.path("config")}, dir.path("stdout.txt"),
                                                 dir.path("stderr.txt"), false);
        ASSERT_TRUE(planted.exited && planted.status == 0) << ziqtest::readFile(dir.path("stderr.txt"));
    };
    std::string const factory = render("factory.wav", {}).first;
    plant();
    std::string const folder = dir.path("config") + "/Quarmel/Audio Plug-Ins/Quendralux/";
    std::string const item = folder + "default-preset";
    std::string const good = ziqtest::readFile(item);
    std::string const users = render("users.wav", {"--user-settings"}).first;
    ASSERT_FALSE(users == factory);

    std::string payload;
    ASSERT_TRUE(ziqtest::readOneBlock(good, ziq::BlockIdPreset, payload));
    // The record: the name as a stream string, then the item count.
    int32_t nameBytes = 0;
    std::memcpy(&nameBytes, payload.data(), 4);
    int32_t const count = 0x7fff;
    std::memcpy(&payload[size_t(4 + nameBytes)], &count, 4);
    struct Damage {
        char const* name;
        std::string bytes;
    } const damages[] = {{"cut block", good.substr(0, good.size() / 2)},
                         {"bad item count", ziqtest::blockOf(payload, ziq::BlockIdPreset)},
                         {"no block", std::string("\x13\x37 these bytes were never a preset")}};
    auto const keptAside = [&] {
        std::vector<std::string> out;
        for (auto const& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().rfind("default-preset.damaged-", 0) == 0)
                out.push_back(e.path().string());
        return out;
    };
    for (Damage const& damage : damages) {
        for (char const* engine : {"module", "framework"}) {
            SCOPED_TRACE(std::string(damage.name) + ", " + engine);
            for (std::string const& old : keptAside())
                std::filesystem::remove(old);
            ziqtest::writeFile(item, damage.bytes);
            auto const [audio, err] = render("damaged.wav", {"--user-settings", "--engine", engine});
            std::vector<std::string> const aside = keptAside();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_TRUE(ziqtest::readFile(aside[0]) == damage.bytes);
            EXPECT_FALSE(std::filesystem::exists(item));
            std::string const told = "quendralux-render" + std::string(engine[0] == 'f' ? "-framework" : "") +
                                     ": warning: the stored default preset could not be read; it is kept aside as '" +
                                     aside[0] + "', and the factory program is used in its place\n";
            EXPECT_EQ(err, told);
            EXPECT_TRUE(audio == factory);
            // Told once: the next render finds no default preset.
            auto const [again, quiet] = render("again.wav", {"--user-settings", "--engine", engine});
            EXPECT_EQ(quiet, "");
            EXPECT_TRUE(again == factory);
            EXPECT_EQ(keptAside(), aside);
        }
    }
    plant();
    EXPECT_TRUE(render("stored-again.wav", {"--user-settings"}).first == users);
}

// An administrator's defaults in the computer-wide folder (pointed here at
// a folder of the test's own through XDG_CONFIG_DIRS) count as the user's
// do: only with --user-settings, through either engine.
TEST_F(RenderModule, TheComputerWideSettingsCountOnlyWhenAskedFor)
{
    env.set("XDG_CONFIG_HOME", dir.path("config"));
    env.set("XDG_CONFIG_DIRS", dir.path("etc") + ":/etc/xdg");
    std::filesystem::create_directory(dir.path("etc"));
    std::string const factory = renderWithTail("factory.wav", {});
    auto const planted = ziqtest::runProgram({ZIQ_PLANT_SETTINGS_BIN, dir.path("etc")}, dir.path("stdout.txt"),
                                             dir.path("stderr.txt"), false);
    ASSERT_TRUE(planted.exited && planted.status == 0) << ziqtest::readFile(dir.path("stderr.txt"));
    for (std::vector<std::string> const& options : {std::vector<std::string>{}, {"--engine", "framework"}})
        EXPECT_TRUE(renderWithTail("plain.wav", options) == factory) << options.size();
    std::string const computer = renderWithTail("computer.wav", {"--user-settings"});
    EXPECT_FALSE(computer == factory);
    EXPECT_TRUE(renderWithTail("computer-framework.wav", {"--user-settings", "--engine", "framework"}) == computer);
}

// The tail the module reports to a host covers the longest ring-down to
// -90 dBFS a host can set up: the longest program with every host parameter
// at its longest and loudest, after a full-scale 100 Hz tone.
TEST_F(RenderModule, TheLongestRingDownStaysWithinTheReportedTail)
{
    double reported = 0;
    {
        ziq::CVST3Engine engine;
        ASSERT_EQ(engine.open(QUENDRALUX_BUNDLE), "");
        ASSERT_EQ(engine.prepare(44100.0, 512, 2), "");
        reported = engine.getReportedTailSeconds();
    }
    std::vector<std::vector<double>> tone(2, std::vector<double>(44100));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = tone[1][i] = std::sin(2 * M_PI * 100 * double(i) / 44100);
    std::string const loud = dir.path("tone.wav"), out = dir.path("out.wav");
    ASSERT_EQ(ziqtest::writeWave(loud, 44100.0, 2, 32, true, tone), "");
    Outcome const r = run({loud,        out,
                           "--program", "17",
                           "--param",   "time=10000",
                           "--param",   "space=150",
                           "--param",   "predelay=150",
                           "--param",   "damphi=21000",
                           "--param",   "damplo=5",
                           "--param",   "wetgain=12",
                           "--param",   "eq-gain=12",
                           "--param",   "drymute=1",
                           "--tail",    std::to_string(reported + 5)});
    ASSERT_EQ(r.status, 0) << r.err;
    ziqtest::Wave const wave = ziqtest::readWave(out);
    size_t last = 0;
    for (auto const& channel : wave.data)
        for (size_t i = channel.size(); i-- > last;)
            if (std::abs(channel[i]) > std::pow(10.0, -90.0 / 20)) {
                last = i;
                break;
            }
    double const ringDown = double(last + 1) / 44100 - 1.0;
    // Far longer than the 10 s the module once reported.
    EXPECT_GT(ringDown, 20.0);
    EXPECT_LT(ringDown, reported);
}

TEST_F(RenderModule, DamagedStatesAreRefusedWithStatusOneAndNoOutput)
{
    std::string const state = dir.path("state.bin");
    ASSERT_EQ(run({in, dir.path("a.wav"), "--tail", "0", "--state-out", state}).status, 0);
    std::string const good = ziqtest::readFile(state);
    ASSERT_GT(good.size(), 32u);
    std::string flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x5A);
    std::string noise(400, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 37 + 11);
    struct Case {
        std::string name, bytes, expected;
    } const cases[] = {
        {"empty", "", "is empty"},
        {"truncated", good.substr(0, good.size() / 3), "damaged or not a state of this effect"},
        {"cut-short", good.substr(0, good.size() - 1), "damaged or not a state of this effect"},
        {"flipped", flipped, "damaged or not a state of this effect"},
        {"noise", noise, "damaged or not a state of this effect"},
    };
    std::string const out = dir.path("out.wav");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = dir.path(c.name + ".bin");
        ziqtest::writeFile(path, c.bytes);
        Outcome const r = run({in, out, "--state-in", path, "--state-out", dir.path("new.bin")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(dir.path("new.bin")));
    }
    Outcome const missing = run({in, out, "--state-in", dir.path("none.bin")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the state file"), std::string::npos) << missing.err;
    // The state file may not replace the input or the output.
    Outcome const clash = run({in, out, "--state-out", in});
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("would replace the input or the output"), std::string::npos) << clash.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // A state that cannot be written fails the render: no output either.
    Outcome const unwritable = run({in, out, "--tail", "0", "--state-out", dir.path("no/such/folder.bin")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the state file"), std::string::npos) << unwritable.err;
    EXPECT_NE(unwritable.err.find("No such file or directory"), std::string::npos) << unwritable.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RenderModule, ABundleThatIsNotThereOrNotAModuleIsRefused)
{
    ziqtest::writeFile(dir.path("fake.vst3"), "not a library");
    for (std::string const& module : {dir.path("nowhere.vst3"), dir.path("fake.vst3")}) {
        Outcome const r = run({in, dir.path("out.wav"), "--module", module});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(module), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.wav")));
    }
    Outcome const built = run({in, dir.path("out.wav"), "--module", QUENDRALUX_BUNDLE, "--tail", "0"});
    EXPECT_EQ(built.status, 0) << built.err;
}

// The framework engine is the tool beside the render tool: a copy of the
// render tool without it says which file is missing and writes nothing.
TEST_F(RenderModule, TheFrameworkEngineWithoutItsToolIsRefused)
{
    std::string const lone = dir.path("quendralux-render");
    std::filesystem::copy_file(QUENDRALUX_RENDER_BIN, lone);
    auto const exit = ziqtest::runProgram({lone, in, dir.path("out.wav"), "--engine=framework"}, dir.path("stdout.txt"),
                                          dir.path("stderr.txt"), false);
    EXPECT_TRUE(exit.exited && exit.status == 1);
    std::string const err = ziqtest::readFile(dir.path("stderr.txt"));
    EXPECT_NE(err.find(dir.path("quendralux-render-framework")), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.wav")));
}

// In this process: whatever fails, the engine leaves the module exactly once,
// and a module that never loaded is never left.
TEST(RenderModuleEngine, TheModuleIsLeftOnceOnEveryPath)
{
    ziqtest::TempDir dir;
    ziqtest::writeFile(dir.path("bad.bin"), "no state at all");
    ziqtest::writeFile(dir.path("fake.so"), "not a library");
    int const before = ziq::CVST3Module::ExitCount;
    {
        ziq::CVST3Engine engine;
        EXPECT_NE(engine.open(dir.path("nowhere.vst3")), "");
        EXPECT_NE(engine.open(dir.path("fake.so")), "");
    }
    EXPECT_EQ(ziq::CVST3Module::ExitCount, before);

    using Step = std::string (*)(ziq::CVST3Engine&, ziqtest::TempDir&);
    Step const steps[] = {
        [](ziq::CVST3Engine&, ziqtest::TempDir&) { return std::string(); },
        [](ziq::CVST3Engine& e, ziqtest::TempDir& d) { return e.loadState(d.path("bad.bin")); },
        [](ziq::CVST3Engine& e, ziqtest::TempDir&) { return e.selectProgram(99); },
        [](ziq::CVST3Engine& e, ziqtest::TempDir&) { return e.setParam("time", "slow"); },
        [](ziq::CVST3Engine& e, ziqtest::TempDir&) { return e.prepare(48000.0, 64, 5); },
        [](ziq::CVST3Engine& e, ziqtest::TempDir&) {
            std::string problem = e.prepare(48000.0, 64, 2);
            std::vector<double> in(64, 0.25), out0(64), out1(64);
            double const* ins[2] = {in.data(), in.data()};
            double* outs[2] = {out0.data(), out1.data()};
            e.process(ins, outs, 64);
            return problem.empty() ? std::string("processed") : problem;
        },
    };
    int expected = before;
    for (Step const step : steps) {
        {
            ziq::CVST3Engine engine;
            ASSERT_EQ(engine.open(QUENDRALUX_BUNDLE), "");
            EXPECT_EQ(ziq::CVST3Module::ExitCount, expected);
            step(engine, dir);
        }
        ++expected;
        EXPECT_EQ(ziq::CVST3Module::ExitCount, expected);
    }
}

} // namespace
