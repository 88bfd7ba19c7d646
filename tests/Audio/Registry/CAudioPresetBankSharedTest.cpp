#include "Audio/Registry/CAudioPresetBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "Audio/PresetTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Core/Streams/CResourceReader.h"

namespace ziq::test {
namespace {

// A bank of `count` presets, each with one item that names the bank.
CAudioPresetBank presetBankSharedMade(const char* name, int count)
{
    CAudioPresetBank bank;
    bank.name = name;
    for (int i = 0; i < count; ++i)
        bank.presets[bank.addItem(CString("P") + CString::itos(i))].items[CString("key")].bytes =
            bytesOf(std::string(name) + std::to_string(i));
    return bank;
}

std::string presetBankSharedFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Registers the bank's block file as an embedded resource of that name, in
// place of one registered before; the bytes stay for the test run.
void presetBankSharedEmbed(const char* name, const CAudioPresetBank& bank)
{
    static std::list<std::string> kept;
    ziqtest::TempDir dir;
    writeBlockFile(dir.path("bank.cbf"), exported(bank), BlockIdBank);
    const std::string content = presetBankSharedFileBytes(dir.path("bank.cbf"));
    std::string stored(4, '\0');
    for (int i = 0; i < 4; ++i)
        stored[i] = char((content.size() >> (8 * i)) & 0xFF);
    kept.push_back(stored + content);
    kept.push_back(name);
    const CResourceReader::CResourceRow rows[] = {
        {reinterpret_cast<const unsigned char*>(std::prev(kept.end(), 2)->data()), kept.back().c_str()},
        {nullptr, nullptr},
    };
    CResourceReader::registerResources(rows);
}

// What loadShared gives is what load reads, for an embedded resource (read
// once, also after its name is registered again with other bytes) and for a
// file (read every time).
TEST(CAudioPresetBankShared, GivesWhatLoadReads)
{
    const CString name("test:shared-bank.cbf");
    presetBankSharedEmbed("test:shared-bank.cbf", presetBankSharedMade("First", 3));
    CAudioPresetBank viaLoad;
    ASSERT_EQ(takeMessage(viaLoad.load(name)), "");
    for (int round = 0; round < 2; ++round) {
        CAudioPresetBank shared = presetBankSharedMade("old", 5);
        ASSERT_EQ(takeMessage(shared.loadShared(name)), "");
        EXPECT_EQ(exported(shared), exported(viaLoad)) << round;
    }

    presetBankSharedEmbed("test:shared-bank.cbf", presetBankSharedMade("Second", 2));
    CAudioPresetBank replaced;
    ASSERT_EQ(takeMessage(replaced.loadShared(name)), "");
    EXPECT_EQ(exported(replaced), exported(presetBankSharedMade("Second", 2)));

    ziqtest::TempDir dir;
    const CString file(dir.path("bank.cbf").c_str());
    for (const char* bankName : {"One", "Two"}) {
        writeBlockFile(dir.path("bank.cbf"), exported(presetBankSharedMade(bankName, 2)), BlockIdBank);
        CAudioPresetBank fromFile;
        ASSERT_EQ(takeMessage(fromFile.loadShared(file)), "");
        EXPECT_EQ(exported(fromFile), exported(presetBankSharedMade(bankName, 2)));
    }

    // A resource that holds no bank fails as load does and changes nothing.
    writeBlockFile(dir.path("preset.cpf"), exported(presetBankSharedMade("P", 1)), BlockIdPreset);
    CAudioPresetBank untouched = presetBankSharedMade("mine", 1);
    EXPECT_NE(takeMessage(untouched.loadShared(CString(dir.path("preset.cpf").c_str()))), "");
    EXPECT_EQ(exported(untouched), exported(presetBankSharedMade("mine", 1)));
}

// loadReadOnly: one bank in the process for an embedded resource and a
// name, read anew for new bytes, another name or a file; a failure gives
// null and the message.
TEST(CAudioPresetBankShared, ReadOnlyBankIsOneForEveryHolder)
{
    const CString name("test:shared-bank-readonly.cbf");
    presetBankSharedEmbed("test:shared-bank-readonly.cbf", presetBankSharedMade("First", 3));
    long err = -1;
    const auto first = CAudioPresetBank::loadReadOnly(name, CString("Factory ROM"), err);
    ASSERT_EQ(takeMessage(err), "");
    ASSERT_TRUE(first);
    CAudioPresetBank expected = presetBankSharedMade("First", 3);
    expected.name = CString("Factory ROM");
    EXPECT_EQ(exported(*first), exported(expected));
    EXPECT_EQ(CAudioPresetBank::loadReadOnly(name, CString("Factory ROM"), err), first);
    const auto other = CAudioPresetBank::loadReadOnly(name, CString("Other"), err);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->name, CString("Other"));
    // The copying load still gives the record's own name.
    CAudioPresetBank copied;
    ASSERT_EQ(takeMessage(copied.loadShared(name)), "");
    EXPECT_EQ(copied.name, CString("First"));

    presetBankSharedEmbed("test:shared-bank-readonly.cbf", presetBankSharedMade("Second", 2));
    const auto replaced = CAudioPresetBank::loadReadOnly(name, CString("Factory ROM"), err);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->presets.getItemCount(), 2);
    EXPECT_EQ(first->presets.getItemCount(), 3); // a holder keeps what it had

    ziqtest::TempDir dir;
    const CString file(dir.path("bank.cbf").c_str());
    writeBlockFile(dir.path("bank.cbf"), exported(presetBankSharedMade("One", 2)), BlockIdBank);
    const auto fromFile = CAudioPresetBank::loadReadOnly(file, CString("Factory ROM"), err);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->name, CString("Factory ROM"));
    EXPECT_NE(CAudioPresetBank::loadReadOnly(file, CString("Factory ROM"), err), fromFile);

    writeBlockFile(dir.path("preset.cpf"), exported(presetBankSharedMade("P", 1)), BlockIdPreset);
    EXPECT_FALSE(CAudioPresetBank::loadReadOnly(CString(dir.path("preset.cpf").c_str()), CString("X"), err));
    EXPECT_NE(takeMessage(err), "");
}

// Instances start on threads of their own: each copy is whole.
TEST(CAudioPresetBankShared, ThreadsLoadOneResourceAtOnce)
{
    presetBankSharedEmbed("test:shared-bank-threads.cbf", presetBankSharedMade("Threads", 8));
    const Bytes expected = exported(presetBankSharedMade("Threads", 8));
    std::atomic<bool> go{false};
    std::vector<Bytes> got(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            CAudioPresetBank bank;
            if (bank.loadShared(CString("test:shared-bank-threads.cbf")) == 0)
                got[i] = exported(bank);
        });
    }
    go.store(true, std::memory_order_release);
    for (auto& t : threads)
        t.join();
    for (const Bytes& bytes : got)
        EXPECT_EQ(bytes, expected);
}

} // namespace
} // namespace ziq::test
