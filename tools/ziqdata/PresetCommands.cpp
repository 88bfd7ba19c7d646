// preset-dump / bank-dump / bank-build: presets and banks as readable text.
//
// A preset item's bytes are a stream string (the name of the parameter's
// definition) followed by one storage record: i32 version 1, element size,
// data type (0 real, 1 string, 2 raw), group count; real data then holds per
// group an element count and its doubles; string and raw data hold the item
// list first, then per group an element count and the item ids.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "ziqdata/ZiqDataTool.h"

namespace ziqdata {

namespace {

using ziq::CString;

constexpr int DataTypeReal = 0;
constexpr int DataTypeString = 1;
constexpr int DataTypeRaw = 2;
constexpr int StorageVersion = 1;
// Raw bytes shown in full up to this count; longer ones are cut.
constexpr int RawBytesShown = 32;

std::string utf8(const CString& text)
{
    auto bytes = text.convertToUTF8();
    return std::string(reinterpret_cast<const char*>(bytes.getData()));
}

// The text in double quotes; quotes, backslashes and control bytes escaped
// as the table reader takes them back.
std::string quoted(const CString& text)
{
    std::string out = "\"";
    for (unsigned char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 32 || c == 127) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string number(double value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string errorText(long code)
{
    CString text;
    ziq::isError(code, text, false);
    std::string line = utf8(text);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// ---- reading the records ------------------------------------------------

// Reads a storage record from an item's bytes and describes it line by line;
// returns "" or what is wrong with the bytes.
class StorageReader {
public:
    StorageReader(const ByteBuffer& bytes, std::vector<std::string>& lines)
        : in(bytes), size(bytes.getSize()), lines(lines)
    {
    }

    std::string describe()
    {
        CString path;
        if (long err = in.readString(path))
            return "no definition name: " + errorText(err);
        lines.push_back("path " + quoted(path));
        int version = 0, elementSize = 0, dataType = 0, groupCount = 0;
        if (std::string problem = readInts({&version, &elementSize, &dataType, &groupCount}); !problem.empty())
            return problem;
        if (version != StorageVersion)
            return "storage record version " + std::to_string(version) + " is not supported";
        if (dataType < DataTypeReal || dataType > DataTypeRaw)
            return "unknown data type " + std::to_string(dataType);
        if (elementSize < 1 || (dataType != DataTypeReal && elementSize != 1))
            return "element size " + std::to_string(elementSize) + " does not suit data type " +
                   std::to_string(dataType);
        // Every group takes at least its element count.
        if (groupCount < 0 || groupCount > remaining() / 4)
            return "group count " + std::to_string(groupCount) + " does not fit the record";
        static const char* const typeNames[] = {"real", "string", "raw"};
        lines.push_back("storage version 1, element size " + std::to_string(elementSize) + ", data type " +
                        std::to_string(dataType) + " (" + typeNames[dataType] + "), " +
                        std::to_string(groupCount) + (groupCount == 1 ? " group" : " groups"));
        std::string problem = dataType == DataTypeReal ? readRealGroups(groupCount, elementSize)
                                                       : readItemGroups(groupCount);
        if (!problem.empty())
            return problem;
        if (remaining() > 0)
            return std::to_string(remaining()) + (remaining() == 1 ? " byte follows" : " bytes follow") +
                   " the storage record";
        return "";
    }

private:
    int remaining()
    {
        long long position = 0;
        in.getPosition(position);
        return size - static_cast<int>(position);
    }

    std::string readInts(std::initializer_list<int*> values)
    {
        for (int* value : values)
            if (long err = in.readInt32(*value))
                return "storage record cut short: " + errorText(err);
        return "";
    }

    // An element count that the rest of the record can hold, `bytesEach` per element.
    std::string readCount(int group, int bytesEach, int& count)
    {
        if (std::string problem = readInts({&count}); !problem.empty())
            return problem;
        if (count < 0 || count > remaining() / bytesEach)
            return "group " + std::to_string(group) + " claims " + std::to_string(count) +
                   " elements, more than the record holds";
        return "";
    }

    static std::string groupHead(int group, int count)
    {
        return "group " + std::to_string(group) + ", " + std::to_string(count) +
               (count == 1 ? " element" : " elements") + (count ? ":" : "");
    }

    std::string readRealGroups(int groupCount, int elementSize)
    {
        for (int g = 0; g < groupCount; ++g) {
            int count = 0;
            if (std::string problem = readCount(g, 8 * elementSize, count); !problem.empty())
                return problem;
            std::string line = groupHead(g, count);
            for (int e = 0; e < count; ++e) {
                line += e ? ", " : " ";
                for (int k = 0; k < elementSize; ++k) {
                    double value = 0;
                    if (long err = in.readDouble(value))
                        return "storage record cut short: " + errorText(err);
                    line += (k ? " " : "") + number(value);
                }
            }
            lines.push_back(line);
        }
        return "";
    }

    // The item list: i32 count, then per item i32 id, i32 type and a stream
    // string (type 1) or i32 byte count and the bytes (type 2).
    std::string readItemList(std::map<int, std::string>& items)
    {
        int count = 0;
        if (std::string problem = readInts({&count}); !problem.empty())
            return problem;
        if (count < 0 || count > remaining() / 12)
            return "item list claims " + std::to_string(count) + " items, more than the record holds";
        std::string line = "item list, " + std::to_string(count) + (count == 1 ? " item" : " items") +
                           (count ? ":" : "");
        for (int i = 0; i < count; ++i) {
            int id = 0, type = 0;
            if (std::string problem = readInts({&id, &type}); !problem.empty())
                return problem;
            std::string text;
            if (type == ziq::CAudioParamDataItem::TypeString) {
                CString value;
                if (long err = in.readString(value))
                    return "damaged item list: " + errorText(err);
                text = quoted(value);
            } else if (type == ziq::CAudioParamDataItem::TypeRaw) {
                int size = 0;
                if (std::string problem = readInts({&size}); !problem.empty())
                    return problem;
                if (size < 0 || size > remaining())
                    return "item " + std::to_string(id) + " claims " + std::to_string(size) +
                           " raw bytes, more than the record holds";
                ByteBuffer bytes;
                bytes.reset(size);
                if (long err = in.read(bytes.getData(), size))
                    return "damaged item list: " + errorText(err);
                text = describeRaw(bytes);
            } else {
                return "item " + std::to_string(id) + " has the unknown type " + std::to_string(type);
            }
            if (!items.emplace(id, text).second)
                return "item id " + std::to_string(id) + " occurs twice in the item list";
            line += (i ? ", #" : " #") + std::to_string(id) + " " + text;
        }
        lines.push_back(line);
        return "";
    }

    std::string readItemGroups(int groupCount)
    {
        std::map<int, std::string> items;
        if (std::string problem = readItemList(items); !problem.empty())
            return problem;
        for (int g = 0; g < groupCount; ++g) {
            int count = 0;
            if (std::string problem = readCount(g, 4, count); !problem.empty())
                return problem;
            std::string line = groupHead(g, count);
            for (int e = 0; e < count; ++e) {
                int id = 0;
                if (std::string problem = readInts({&id}); !problem.empty())
                    return problem;
                if (!items.count(id))
                    return "group " + std::to_string(g) + " refers to item " + std::to_string(id) +
                           ", which the item list does not hold";
                line += (e ? ", #" : " #") + std::to_string(id);
            }
            lines.push_back(line);
        }
        return "";
    }

    static std::string describeRaw(const ByteBuffer& bytes)
    {
        std::string text = "raw " + std::to_string(bytes.getSize()) + " bytes";
        for (int i = 0; i < bytes.getSize() && i < RawBytesShown; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
            text += (i ? " " : " [") + std::string(hex);
        }
        if (bytes.getSize() > RawBytesShown)
            text += " ...";
        return text + (bytes.getSize() ? "]" : "");
    }

    ziq::CMemoryReader in;
    int size;
    std::vector<std::string>& lines;
};

// Prints a preset; item problems go to standard error and make `damaged` true.
void printPreset(const char* file, const ziq::CAudioPreset& preset, const std::string& head, bool& damaged)
{
    const int count = preset.items.getItemCount();
    std::printf("%s%s, %d %s\n", head.c_str(), quoted(preset.name).c_str(), count, count == 1 ? "item" : "items");
    for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
        std::printf("  item %s, %d bytes\n", quoted(it->key).c_str(), it->value.bytes.getSize());
        std::vector<std::string> lines;
        std::string problem = StorageReader(it->value.bytes, lines).describe();
        for (const auto& line : lines)
            std::printf("    %s\n", line.c_str());
        if (!problem.empty()) {
            std::printf("    damaged: %s\n", problem.c_str());
            reportProblem("'%s': preset %s, item %s: %s", file, quoted(preset.name).c_str(),
                          quoted(it->key).c_str(), problem.c_str());
            damaged = true;
        }
    }
}

void printBank(const char* file, const ziq::CAudioPresetBank& bank, bool& damaged)
{
    const int count = bank.presets.getItemCount();
    std::printf("bank %s, %d %s\n", quoted(bank.name).c_str(), count, count == 1 ? "preset" : "presets");
    for (int i = 0; i < count; ++i)
        printPreset(file, bank.presets[i], "preset " + std::to_string(i) + " ", damaged);
}

// The raw data of the file's compressed block. A block tagged "alst" is
// taken when `listAllowed`; else the block must carry `id`.
int readBlock(const char* file, int id, bool listAllowed, ByteBuffer& raw, bool& isList)
{
    ByteBuffer block;
    long err = readWholeFile(file, block);
    isList = listAllowed && block.getSize() >= 4 && !std::memcmp(block.getData(), "alst", 4);
    if (!err) {
        ziq::CMemoryReader in(block);
        err = in.readCompressedData(raw, isList ? ziq::BlockIdList : id);
    }
    return err ? reportError(err) : 0;
}

// Fails when the record did not end with the raw data.
int checkEnd(const char* file, ziq::CMemoryReader& in, int size, const char* what)
{
    long long position = 0;
    in.getPosition(position);
    const long long rest = size - position;
    if (rest)
        return reportProblem("'%s': %lld %s the %s", file, rest, rest == 1 ? "byte follows" : "bytes follow", what);
    return 0;
}

int presetDump(char** args)
{
    ByteBuffer raw;
    bool isList = false;
    if (int status = readBlock(args[0], ziq::BlockIdPreset, false, raw, isList))
        return status;
    ziq::CMemoryReader in(raw);
    ziq::CAudioPreset preset;
    if (long err = preset.importData(in))
        return reportError(err);
    if (int status = checkEnd(args[0], in, raw.getSize(), "preset record"))
        return status;
    bool damaged = false;
    printPreset(args[0], preset, "preset ", damaged);
    return damaged ? 1 : 0;
}

// "abnk": one bank record; "alst": a 32-bit bank count, then bank records.
int bankDump(char** args)
{
    ByteBuffer raw;
    bool isList = false;
    if (int status = readBlock(args[0], ziq::BlockIdBank, true, raw, isList))
        return status;

    ziq::CMemoryReader in(raw);
    ziq::CStructArray<ziq::CAudioPresetBank, 32> banks;
    int count = 1;
    if (isList) {
        if (long err = in.readInt32(count))
            return reportError(err);
        if (count < 0)
            return reportProblem("'%s': the list claims %u banks", args[0], static_cast<unsigned>(count));
    }
    // Banks are made as their records arrive: a false count ends at the data's end.
    for (int i = 0; i < count; ++i) {
        if (long err = banks.add().importData(in))
            return reportError(err);
    }
    if (int status = checkEnd(args[0], in, raw.getSize(), isList ? "bank list" : "bank record"))
        return status;

    bool damaged = false;
    if (isList)
        std::printf("list, %d %s\n", count, count == 1 ? "bank" : "banks");
    for (int i = 0; i < banks.getItemCount(); ++i)
        printBank(args[0], banks[i], damaged);
    return damaged ? 1 : 0;
}

// ---- building from a table ----------------------------------------------

struct Token {
    std::string text;
    bool quoted = false;
};

CString fromUTF8(const std::string& text)
{
    CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class TableBuilder {
public:
    explicit TableBuilder(const char* file) : file(file) {}

    // Reads the table; reports the first problem and returns false.
    bool read(const ByteBuffer& text)
    {
        std::string all(reinterpret_cast<const char*>(text.getData()), text.getSize());
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            ++lineNumber;
            std::vector<Token> tokens;
            if (!split(line, tokens) || (!tokens.empty() && !handle(tokens)))
                return false;
            start = end + 1;
        }
        if (banks.isEmpty())
            return fail("the table names no bank");
        return true;
    }

    // The raw data of the block to write, and its identifier.
    long write(ByteBuffer& raw, int& id)
    {
        ziq::CWriteSeqBuffer out(2048);
        if (isList) {
            id = ziq::BlockIdList;
            if (long err = out.writeInt32(banks.getItemCount()))
                return err;
        } else {
            id = ziq::BlockIdBank;
        }
        for (int i = 0; i < banks.getItemCount(); ++i)
            if (long err = banks[i].exportData(out))
                return err;
        out.moveToBuffer(raw);
        return 0;
    }

private:
    bool fail(const std::string& what)
    {
        if (lineNumber)
            reportProblem("%s:%d: %s", file, lineNumber, what.c_str());
        else
            reportProblem("%s: %s", file, what.c_str());
        return false;
    }

    // Blank-separated fields; "..." holds blanks and escapes; '#' outside
    // quotes starts a comment.
    bool split(const std::string& line, std::vector<Token>& tokens)
    {
        size_t i = 0;
        while (true) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i == line.size() || line[i] == '#')
                return true;
            Token token;
            if (line[i] != '"') {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                    token.text += line[i++];
                tokens.push_back(token);
                continue;
            }
            token.quoted = true;
            ++i;
            while (true) {
                if (i == line.size())
                    return fail("a quoted field is not closed");
                char c = line[i++];
                if (c == '"')
                    break;
                if (c != '\\') {
                    token.text += c;
                    continue;
                }
                char e = i < line.size() ? line[i++] : 0;
                if (e == '"' || e == '\\')
                    token.text += e;
                else if (e == 'n')
                    token.text += '\n';
                else if (e == 't')
                    token.text += '\t';
                else if (e == 'x' && i + 1 < line.size() && hexDigit(line[i]) >= 0 && hexDigit(line[i + 1]) >= 0) {
                    token.text += static_cast<char>(hexDigit(line[i]) * 16 + hexDigit(line[i + 1]));
                    i += 2;
                } else
                    return fail("unknown escape in a quoted field");
            }
            if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                return fail("a quoted field must be followed by a blank");
            tokens.push_back(token);
        }
    }

    bool handle(const std::vector<Token>& tokens)
    {
        const std::string& keyword = tokens[0].text;
        if (keyword == "list") {
            if (tokens.size() != 1)
                return fail("'list' takes no fields");
            if (!banks.isEmpty() || isList)
                return fail("'list' must come first");
            isList = true;
            return true;
        }
        if (keyword == "bank") {
            if (tokens.size() != 2)
                return fail("'bank' takes one field: the bank's name");
            if (!banks.isEmpty() && !isList)
                return fail("a second bank needs 'list' as the first line");
            banks.add().name = fromUTF8(tokens[1].text);
            preset = nullptr;
            return true;
        }
        if (keyword == "preset") {
            if (tokens.size() != 2)
                return fail("'preset' takes one field: the preset's name");
            if (banks.isEmpty())
                return fail("a preset needs a bank before it");
            auto& bank = banks[banks.getItemCount() - 1];
            preset = &bank.presets[bank.addItem(fromUTF8(tokens[1].text))];
            return true;
        }
        if (keyword == "item")
            return addItem(tokens);
        return fail("unknown keyword '" + keyword + "'");
    }

    bool addItem(const std::vector<Token>& tokens)
    {
        if (!preset)
            return fail("an item needs a preset before it");
        if (tokens.size() < 4)
            return fail("'item' takes a key, a definition name, a type and the values");
        const CString key = fromUTF8(tokens[1].text);
        if (preset->items.findNode(key))
            return fail("the key '" + tokens[1].text + "' is given twice in this preset");
        const std::string& type = tokens[3].text;
        int dataType;
        size_t first = 4;
        int elementSize = 1;
        if (type == "real") {
            dataType = DataTypeReal;
            if (tokens.size() < 5 || !parseInt(tokens[4].text, elementSize) || elementSize < 1)
                return fail("'real' needs an element size of at least 1");
            first = 5;
        } else if (type == "string") {
            dataType = DataTypeString;
        } else if (type == "raw") {
            dataType = DataTypeRaw;
        } else {
            return fail("unknown item type '" + type + "' (real, string or raw)");
        }

        // Elements per group; an unquoted ';' starts the next group.
        std::vector<std::vector<const Token*>> groups(1);
        for (size_t i = first; i < tokens.size(); ++i) {
            if (!tokens[i].quoted && tokens[i].text == ";")
                groups.emplace_back();
            else
                groups.back().push_back(&tokens[i]);
        }

        ziq::CWriteSeqBuffer out(256);
        long err = out.writeString(fromUTF8(tokens[2].text));
        for (int v : {StorageVersion, elementSize, dataType, static_cast<int>(groups.size())})
            if (!err)
                err = out.writeInt32(v);
        if (!err && dataType == DataTypeReal) {
            for (size_t g = 0; g < groups.size() && !err; ++g) {
                if (groups[g].size() % elementSize)
                    return fail("group " + std::to_string(g) + " holds " + std::to_string(groups[g].size()) +
                                " numbers, not a multiple of the element size");
                err = out.writeInt32(static_cast<int>(groups[g].size()) / elementSize);
                for (const Token* t : groups[g]) {
                    double value = 0;
                    if (!parseDouble(t->text, value))
                        return fail("'" + t->text + "' is no number");
                    if (!err)
                        err = out.writeDouble(value);
                }
            }
        } else if (!err) {
            ziq::CAudioParamData items;
            for (const auto& group : groups)
                for (const Token* t : group) {
                    if (dataType == DataTypeString) {
                        items.addString(fromUTF8(t->text));
                        continue;
                    }
                    ziq::CAudioRawData bytes;
                    if (!parseHex(t->text, bytes))
                        return fail("'" + t->text + "' is no even run of hex digits");
                    items.addRawData(bytes);
                }
            err = items.store(out);
            int id = 0;
            for (size_t g = 0; g < groups.size() && !err; ++g) {
                err = out.writeInt32(static_cast<int>(groups[g].size()));
                for (size_t e = 0; e < groups[g].size() && !err; ++e)
                    err = out.writeInt32(++id);
            }
        }
        if (err) {
            reportError(err);
            return false;
        }
        out.moveToBuffer(preset->items[key].bytes);
        return true;
    }

    static bool parseInt(const std::string& text, int& value)
    {
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        return result.ec == std::errc() && result.ptr == text.data() + text.size();
    }

    static bool parseDouble(const std::string& text, double& value)
    {
        const char* begin = text.data();
        if (text.size() > 1 && text[0] == '+' && text[1] != '-')
            ++begin;
        auto result = std::from_chars(begin, text.data() + text.size(), value);
        return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
    }

    static bool parseHex(const std::string& text, ziq::CAudioRawData& bytes)
    {
        if (text.size() % 2)
            return false;
        bytes.reset(static_cast<int>(text.size() / 2));
        for (size_t i = 0; i < text.size(); i += 2) {
            int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            bytes[static_cast<int>(i / 2)] = static_cast<unsigned char>(hi * 16 + lo);
        }
        return true;
    }

    const char* file;
    int lineNumber = 0;
    bool isList = false;
    ziq::CStructArray<ziq::CAudioPresetBank, 32> banks;
    ziq::CAudioPreset* preset = nullptr;
};

int bankBuild(char** args)
{
    ByteBuffer text;
    if (long err = readWholeFile(args[0], text))
        return reportError(err);
    TableBuilder table(args[0]);
    if (!table.read(text))
        return 1;
    ByteBuffer raw;
    int id = 0;
    long err = table.write(raw, id);
    if (!err && raw.getSize() > ziq::MaxCompressedBlockSize)
        return reportProblem("%s: the bank's %d bytes are more than a compressed block may hold", args[0],
                             raw.getSize());
    ziq::CFileWriter writer;
    if (!err)
        err = writer.openReplace(args[1]);
    if (!err)
        err = writer.writeCompressedData(raw, id);
    if (!err)
        err = writer.commit();
    return err ? reportError(err) : 0;
}

} // namespace

extern const Command PresetDumpCommand = {"preset-dump", "FILE",
                                          "print the preset file FILE (an \"aprs\" block) as text: its name, "
                                          "each item's key, definition name and stored values",
                                          1, presetDump};
extern const Command BankDumpCommand = {"bank-dump", "FILE",
                                        "print the bank file FILE (an \"abnk\" block, or an \"alst\" list of "
                                        "banks) as text, preset by preset as preset-dump does",
                                        1, bankDump};
extern const Command BankBuildCommand = {
    "bank-build", "TABLE OUT",
    "write the bank that the text file TABLE describes to OUT as an \"abnk\" block; one line per entry:\n"
    "        list                         (first line, optional) write an \"alst\" list of the banks below\n"
    "        bank NAME                    starts a bank; a second one needs 'list'\n"
    "        preset NAME                  starts a preset of the bank\n"
    "        item KEY PATH real SIZE V... a real parameter: SIZE numbers per element\n"
    "        item KEY PATH string TEXT... a string parameter: one element per text\n"
    "        item KEY PATH raw HEX...     a raw parameter: one element per run of hex digit pairs\n"
    "      KEY is the preset's key, PATH the definition's name; a lone ';' among the values starts the\n"
    "      next group. Fields are separated by blanks; \"...\" holds blanks, with \\\" \\\\ \\n \\t \\xNN\n"
    "      inside; '#' starts a comment.",
    2, bankBuild};

} // namespace ziqdata
