// The instance's state for the host: one "aprs" block written and read
// back byte for byte, and every damaged or foreign state refused with the
// instance left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include <zlib.h>

#include "Audio/CAudioEditorLink.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "plugins/Quendralux/ProductCoreFixture.h"

using namespace ziq;

namespace {

using Bytes = std::vector<unsigned char>;
using CByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

char const* const coreStateTime = "plugin.modMain.modQuendralux.time";
char const* const Width = "plugin.modMain.modQuendralux.width";

class ProductCoreState : public ziqtest::ProductCore {
protected:
    void SetUp() override
    {
        ProductCore::SetUp();
        ASSERT_EQ(message(core.build()), "");
    }

    Bytes store()
    {
        CWriteSeqBuffer out(256);
        EXPECT_EQ(message(core.storePresetData(out)), "");
        CByteBuffer flat;
        out.moveToBuffer(flat);
        return Bytes(flat.getData(), flat.getData() + flat.getSize());
    }
    long load(Bytes const& bytes)
    {
        CMemoryReader in(bytes.data(), int(bytes.size()));
        return core.loadPresetData(in);
    }
    int undoSteps()
    {
        auto* undo = dynamic_cast<CAudioParamUndo*>(core.getEditorLink());
        CSyncKeeper hold(undo->undoSync);
        return undo->history ? undo->history->getStepCount() : 0;
    }
    static Bytes block(char const* tag, Bytes const& record)
    {
        CByteBuffer raw;
        raw.reset(int(record.size()));
        std::copy(record.begin(), record.end(), raw.getData());
        CWriteSeqBuffer out(256);
        EXPECT_EQ(out.writeCompressedData(raw, compressedBlockId(*reinterpret_cast<char const(*)[5]>(tag))), 0);
        CByteBuffer flat;
        out.moveToBuffer(flat);
        return Bytes(flat.getData(), flat.getData() + flat.getSize());
    }
    static Bytes inflate(Bytes const& state)
    {
        uint32_t length = 0;
        std::memcpy(&length, state.data() + 4, 4);
        Bytes raw(length);
        uLongf size = length;
        EXPECT_EQ(uncompress(raw.data(), &size, state.data() + 12, uLong(state.size() - 12)), Z_OK);
        EXPECT_EQ(size, length);
        return raw;
    }

    CAudioWrapperOffline core;
};

} // namespace

TEST_F(ProductCoreState, StateIsOneBlockThatComesBackByteForByte)
{
    write(core, coreStateTime, 4.5);
    Bytes const state = store();
    ASSERT_GT(state.size(), 12u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 4), "aprs");
    uint32_t const check = uint32_t(adler32(adler32(0, nullptr, 0), state.data() + 4, 4));
    uint32_t stored = 0;
    std::memcpy(&stored, state.data() + 8, 4);
    EXPECT_EQ(stored, check);
    Bytes const record = inflate(state);
    EXPECT_FALSE(record.empty());

    write(core, coreStateTime, 1.0);
    write(core, Width, 0.1);
    int const steps = undoSteps();
    ASSERT_EQ(message(load(state)), "");
    EXPECT_DOUBLE_EQ(value(core, coreStateTime), 4.5);
    EXPECT_DOUBLE_EQ(value(core, Width), 0.75);
    // A project load is no edit the user could undo.
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_EQ(store(), state);

    // A second instance takes the state and writes the same bytes.
    CAudioWrapperOffline other;
    ASSERT_EQ(other.build(), 0);
    CMemoryReader in(state.data(), int(state.size()));
    ASSERT_EQ(message(other.loadPresetData(in)), "");
    CWriteSeqBuffer out(256);
    ASSERT_EQ(other.storePresetData(out), 0);
    CByteBuffer flat;
    out.moveToBuffer(flat);
    EXPECT_EQ(Bytes(flat.getData(), flat.getData() + flat.getSize()), state);
}

TEST_F(ProductCoreState, ForeignAndDamagedStatesAreRefusedWithNothingChanged)
{
    write(core, coreStateTime, 4.5);
    Bytes const state = store();
    write(core, coreStateTime, 2.0);
    Bytes const now = store();
    int const steps = undoSteps();

    Bytes bank = state;
    std::memcpy(bank.data(), "abnk", 4);
    EXPECT_EQ(message(load(bank)).rfind("Invalid ID encountered when reading compressed data", 0), 0u);
    Bytes longer = state;
    longer[4] ^= 1;
    EXPECT_EQ(message(load(longer)).rfind("Invalid CRC encountered when reading compressed data", 0), 0u);
    // A length the checksum vouches for, but far beyond any real state.
    Bytes huge = state;
    uint32_t const claim = 1u << 30;
    std::memcpy(huge.data() + 4, &claim, 4);
    uint32_t const sum = uint32_t(adler32(adler32(0, nullptr, 0), huge.data() + 4, 4));
    std::memcpy(huge.data() + 8, &sum, 4);
    EXPECT_EQ(message(load(huge)), "Host state record of 1073741824 bytes is too large.");
    Bytes record = inflate(state);
    record.push_back(0);
    EXPECT_EQ(message(load(block("aprs", record))), "Host state holds 1 bytes beyond its preset record.");
    EXPECT_NE(message(load(Bytes(state.begin(), state.begin() + long(state.size() / 2)))), "");
    EXPECT_NE(message(load(Bytes())), "");
    EXPECT_EQ(store(), now);
    EXPECT_EQ(undoSteps(), steps);
}

// A state whose record reads whole but one of whose items is of a data set
// version this build does not know is refused before anything changes: the
// program it was saved from is not taken, no value moves.
TEST_F(ProductCoreState, AStateRefusedForAnItemLeavesTheProgramAndTheValues)
{
    CAudioParamRegistry* registry = core.getParamRegistry();
    registry->setCurrentProgram(3, nullptr);
    double const marker = 4.123456789;
    write(core, coreStateTime, marker);
    Bytes record = inflate(store());
    registry->setCurrentProgram(7, nullptr);
    write(core, Width, 0.3);
    Bytes const before = store();

    // The Time item's storage record: version, element size, data type,
    // group count, the group's element count, then the value.
    size_t at = 0;
    for (size_t i = 20; i + sizeof(double) <= record.size() && !at; ++i)
        if (std::memcmp(record.data() + i, &marker, sizeof(double)) == 0)
            at = i - 20;
    ASSERT_NE(at, 0u);
    int32_t version = 0;
    std::memcpy(&version, record.data() + at, 4);
    ASSERT_EQ(version, 1);
    version = 256;
    std::memcpy(record.data() + at, &version, 4);

    EXPECT_NE(message(load(block("aprs", record))).find("Unsupported data set version 256."), std::string::npos);
    EXPECT_EQ(registry->getCurrentProgram(), 7);
    EXPECT_EQ(store(), before);
    EXPECT_DOUBLE_EQ(value(core, Width), 0.3);
}

// A saved session whose one item no longer fits its parameter (its layout
// changed) comes back with every other value; that item is skipped.
TEST_F(ProductCoreState, AStaleItemIsSkippedAndTheRestOfTheSessionComesBack)
{
    write(core, coreStateTime, 4.5);
    write(core, Width, 0.3);
    Bytes const record = inflate(store());
    CAudioPreset session;
    CMemoryReader in(record.data(), int(record.size()));
    ASSERT_EQ(message(session.importData(in)), "");
    auto const* text = session.items.findNode(CString("modQuendralux.mode-params.mode-name"));
    ASSERT_NE(text, nullptr);
    session.items[CString("modQuendralux.time")] = text->value;
    CWriteSeqBuffer out(256);
    ASSERT_EQ(session.exportData(out), 0);
    CByteBuffer flat;
    out.moveToBuffer(flat);

    write(core, coreStateTime, 2.0);
    write(core, Width, 0.9);
    ASSERT_EQ(message(load(block("aprs", Bytes(flat.getData(), flat.getData() + flat.getSize())))), "");
    EXPECT_DOUBLE_EQ(value(core, Width), 0.3);
    EXPECT_DOUBLE_EQ(value(core, coreStateTime), 2.0);
}

TEST_F(ProductCoreState, RandomDamageNeverChangesTheInstanceItIsRefusedBy)
{
    write(core, coreStateTime, 4.5);
    Bytes const state = store();
    Bytes const record = inflate(state);
    write(core, coreStateTime, 2.0);
    Bytes const now = store();
    std::mt19937 rng(42);
    int refused = 0;
    int const rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        // Half the rounds damage the block, half the record inside a
        // well-formed block.
        bool const inside = round % 2 == 1;
        Bytes damaged = inside ? record : state;
        switch (rng() % 4) {
        case 0:
            for (int flips = 1 + int(rng() % 4); flips > 0; --flips)
                damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            damaged.resize(rng() % damaged.size());
            break;
        case 2:
            for (int i = 0; i < 4; ++i)
                damaged[(inside ? 0 : 12) + rng() % (damaged.size() - (inside ? 0 : 12))] = uint8_t(rng());
            break;
        default:
            damaged.insert(damaged.begin() + long(rng() % damaged.size()), uint8_t(rng()));
            break;
        }
        if (inside)
            damaged = block("aprs", damaged);
        long const err = load(damaged);
        if (err) {
            ++refused;
            ASSERT_EQ(message(err).empty(), false);
            ASSERT_EQ(store(), now) << "round " << round;
        } else {
            // A record still whole enough to apply: back to the known state.
            ASSERT_EQ(load(now), 0);
        }
    }
    EXPECT_GT(refused, rounds / 2);
}

TEST_F(ProductCoreState, MemoryFormWithAndWithoutHeader)
{
    write(core, coreStateTime, 4.5);
    CByteBuffer withHeader;
    ASSERT_EQ(core.storePresetData(withHeader, true, 1), 0);
    ASSERT_GT(withHeader.getSize(), 16 + 12);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(withHeader[i], 0) << i;
    EXPECT_EQ(std::string(withHeader.getData() + 16, withHeader.getData() + 20), "aprs");
    CByteBuffer plain;
    ASSERT_EQ(core.storePresetData(plain, true, 0), 0);
    EXPECT_EQ(Bytes(plain.getData(), plain.getData() + plain.getSize()), store());

    write(core, coreStateTime, 1.0);
    int const steps = undoSteps();
    ASSERT_EQ(message(core.loadPresetData(withHeader.getData(), withHeader.getSize(), true, true)), "");
    EXPECT_DOUBLE_EQ(value(core, coreStateTime), 4.5);
    EXPECT_EQ(undoSteps(), steps);
    // Nothing behind the header is refused, not taken as an empty state.
    write(core, coreStateTime, 1.0);
    EXPECT_EQ(message(core.loadPresetData(withHeader.getData(), 16, true, true)),
              "Host state of 16 bytes holds no preset data.");
    EXPECT_DOUBLE_EQ(value(core, coreStateTime), 1.0);
    // A preset where a bank is asked for, and the other way round.
    EXPECT_NE(message(core.loadPresetData(plain.getData(), plain.getSize(), false, false)), "");

    CByteBuffer bank;
    ASSERT_EQ(core.storePresetData(bank, false, 0), 0);
    EXPECT_EQ(std::string(bank.getData(), bank.getData() + 4), "abnk");
    CMemoryReader in(bank.getData(), bank.getSize());
    EXPECT_EQ(message(core.loadPresetData(in)).rfind("Invalid ID encountered", 0), 0u);
    EXPECT_DOUBLE_EQ(value(core, coreStateTime), 1.0);
    EXPECT_EQ(message(core.loadPresetData(bank.getData(), bank.getSize(), false, false)), "");
}
