// preset-dump / bank-dump / bank-build: presets and banks as readable text.
//
// A preset item's bytes are a stream string (the name of the parameter's
// definition) followed by one storage record; both directions go through
// the parameter storage, so the tool accepts exactly what the plug-in does.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "ziqdata/ZiqDataTool.h"

namespace ziqdata {

namespace {

using ziq::CString;

// Raw bytes shown in full up to this count; longer ones are cut.
constexpr int RawBytesShown = 32;

// The string ends at the first zero byte of the conversion.
std::string utf8(const CString& text)
{
    auto bytes = text.convertToUTF8();
    return std::string(reinterpret_cast<const char*>(bytes.getData()));
}

// The text in double quotes; quotes, backslashes and control bytes escaped
// as the table reader takes them back.
std::string quoted(const CString& text)
{
    // Bytes of 128 and above pass unchanged, so multi-byte UTF-8 survives. For example, a"b
    // followed by a newline becomes "a\"b\n", and byte 0x01 becomes \x01.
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
    // to_chars without a format gives the shortest text that reads back as the same double. So
    // bank-build's parseDouble restores a dumped value exactly; 32 characters are enough for that
    // form.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string errorText(long code)
{
    CString text;
    // Gets the code's message text and drops trailing newlines, so it fits inside a one-line
    // report.
    ziq::isError(code, text, false);
    std::string line = utf8(text);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// ---- reading the records ------------------------------------------------

std::string describeRaw(const ziq::CAudioRawData& bytes)
{
    // For example, bytes 01 02 FF give "raw 3 bytes [01 02 FF]". 40 bytes show the first 32 and
    // then " ...]". Zero bytes give just "raw 0 bytes", without brackets.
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

// One element: its numbers, or the string or raw item it refers to.
std::string describeElement(const ziq::CAudioParamStorage& storage, const double* numbers)
{
    const auto& info = storage.info;
    // String and raw elements keep an id in their first number. idOfValue turns that id into the
    // item's index in the storage's data.
    if (info.dataType == ziq::CAudioParamStorageInfo::DataString)
        return quoted(storage.data.getString(ziq::CAudioParamData::idOfValue(numbers[0])));
    if (info.dataType == ziq::CAudioParamStorageInfo::DataRaw)
        return describeRaw(storage.data.getRawData(ziq::CAudioParamData::idOfValue(numbers[0])));
    std::string text;
    // A real element prints its elementSize numbers, separated by blanks.
    for (int k = 0; k < info.elementSize; ++k)
        text += (k ? " " : "") + number(numbers[k]);
    return text;
}

// Reads an item's bytes into a storage of the record's own layout and
// describes them line by line; returns "" or what is wrong with the bytes.
std::string describeItem(const ByteBuffer& bytes, std::vector<std::string>& lines)
{
    // An item's bytes are the definition name as a stream string, followed by one storage record.
    ziq::CMemoryReader in(bytes);
    CString path;
    if (long err = in.readString(path))
        return "no definition name: " + errorText(err);
    lines.push_back("path " + quoted(path));

    // The layout is taken from the record itself, then the record is read
    // from its start with the storage's own checks.
    long long start = 0;
    // The start is remembered so the reader can return there after peeking at version, element
    // size and data type. storage.load then reads the whole record with its own checks.
    in.getPosition(start);
    int version = 0;
    ziq::CAudioParamStorageInfo layout;
    long err = in.readInt32(version);
    if (!err)
        err = in.readInt32(layout.elementSize);
    if (!err)
        err = in.readInt32(layout.dataType);
    if (!err)
        err = in.setPosition(start);
    ziq::CAudioParamStorage storage;
    // The layout is set before load so the storage expects the record's own layout. If load
    // refuses the record, the error comes back as the item's problem.
    storage.setInfo(layout);
    if (!err)
        err = storage.load(in);
    if (err)
        return errorText(err);

    static const char* const typeNames[] = {"real", "string", "raw"};
    const int groups = storage.groupCount;
    lines.push_back("storage version " + std::to_string(version) + ", element size " +
                    std::to_string(layout.elementSize) + ", data type " + std::to_string(layout.dataType) + " (" +
                    typeNames[layout.dataType] + "), " + std::to_string(groups) + (groups == 1 ? " group" : " groups"));
    for (int g = 0; g < groups; ++g) {
        const int count = storage.getElementCount(g);
        std::string line = "group " + std::to_string(g) + ", " + std::to_string(count) +
                           (count == 1 ? " element" : " elements") + (count ? ":" : "");
        for (int e = 0; e < count; ++e)
            line += (e ? ", " : " ") + describeElement(storage, storage.getGroupValues(g) + e * layout.elementSize);
        lines.push_back(line);
    }
    long long end = 0;
    in.getPosition(end);
    // The lines gathered so far stay in place. Extra bytes after the record make the item damaged.
    const long long rest = bytes.getSize() - end;
    if (rest)
        return std::to_string(rest) + (rest == 1 ? " byte follows" : " bytes follow") + " the storage record";
    return "";
}

// Prints a preset; item problems go to standard error and make `damaged` true.
void printPreset(const char* file, const ziq::CAudioPreset& preset, const std::string& head, bool& damaged)
{
    const int count = preset.items.getItemCount();
    std::printf("%s%s, %d %s\n", head.c_str(), quoted(preset.name).c_str(), count, count == 1 ? "item" : "items");
    for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
        std::printf("  item %s, %d bytes\n", quoted(it->key).c_str(), it->value.bytes.getSize());
        std::vector<std::string> lines;
        std::string problem = describeItem(it->value.bytes, lines);
        for (const auto& line : lines)
            std::printf("    %s\n", line.c_str());
        // A damaged item is marked under the item on standard output and also reported on standard
        // error. Printing then goes on with the next item.
        if (!problem.empty()) {
            std::printf("    damaged: %s\n", problem.c_str());
            reportProblem("'%s': preset %s, item %s: %s", file, quoted(preset.name).c_str(), quoted(it->key).c_str(),
                          problem.c_str());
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
    // A list is recognised by the first four bytes of the file before any check of the block. The
    // block must then carry BlockIdList, or `id` otherwise. The size limit is the preset's when
    // `id` is BlockIdPreset, and the bank's for any other id.
    isList = listAllowed && block.getSize() >= 4 && !std::memcmp(block.getData(), "alst", 4);
    if (!err) {
        ziq::CMemoryReader in(block);
        err = in.readCompressedData(raw, isList ? ziq::BlockIdList : id,
                                    id == ziq::BlockIdPreset ? ziq::CAudioPreset::MaxRecordBytes
                                                             : ziq::CAudioPresetBank::MaxRecordBytes);
    }
    // Returns 0 on success; any read or decompression failure becomes reportError's status.
    return err ? reportError(err) : 0;
}

// Fails when the record did not end with the raw data.
int checkEnd(const char* file, ziq::CMemoryReader& in, int size, const char* what)
{
    long long position = 0;
    in.getPosition(position);
    // For example, a size of 100 and a position of 96 leave 4 bytes, reported as "4 bytes follow
    // the ...".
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
    // The record is read, and trailing bytes are refused, before anything is printed. So a file
    // that fails these checks prints no partial dump.
    if (long err = preset.importData(in))
        return reportError(err);
    if (int status = checkEnd(args[0], in, raw.getSize(), "preset record"))
        return status;
    bool damaged = false;
    printPreset(args[0], preset, "preset ", damaged);
    // Status 1 when any item was damaged, even though the whole preset was printed.
    return damaged ? 1 : 0;
}

// The first thing a reader of the bank record (or list) would refuse, or
// empty: the record itself, the bytes after it, then each item's storage.
std::string checkBankRecord(const ByteBuffer& raw, bool isList)
{
    // Reads the record the way bankDump does, but returns the first problem as text instead of
    // printing. bankBuild calls it on the bytes it is about to write.
    ziq::CMemoryReader in(raw);
    ziq::CAudioPresetBank::CBankList banks;
    long err = isList ? ziq::CAudioPresetBank::importList(in, banks) : banks.add().importData(in);
    if (err) {
        CString text;
        // The message's trailing newlines are cut, so the problem fits on one report line.
        isError(err, text, false);
        auto utf8 = text.convertToUTF8();
        std::string message(reinterpret_cast<const char*>(utf8.data));
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        return "a reader would refuse the bank: " + message;
    }
    long long end = 0;
    in.getPosition(end);
    // Bytes left after the record or list count as a problem, as in checkEnd.
    if (end != raw.getSize())
        return "the bank record does not end where its data ends";
    // Each item's storage is parsed with describeItem. The first damaged item ends the check; its
    // lines are thrown away.
    for (int b = 0; b < banks.getItemCount(); ++b) {
        for (int p = 0; p < banks[b].presets.getItemCount(); ++p) {
            const ziq::CAudioPreset& preset = banks[b].presets[p];
            for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
                std::vector<std::string> lines;
                const std::string problem = describeItem(it->value.bytes, lines);
                if (!problem.empty())
                    return "preset " + quoted(preset.name) + ", item " + quoted(it->key) + ": " + problem;
            }
        }
    }
    return {};
}

// "abnk": one bank record; "alst": a 32-bit bank count, then bank records.
int bankDump(char** args)
{
    ByteBuffer raw;
    bool isList = false;
    if (int status = readBlock(args[0], ziq::BlockIdBank, true, raw, isList))
        return status;

    ziq::CMemoryReader in(raw);
    ziq::CAudioPresetBank::CBankList banks;
    if (isList) {
        if (long err = ziq::CAudioPresetBank::importList(in, banks))
            return reportError(err);
    } else if (long err = banks.add().importData(in)) {
        return reportError(err);
    }
    const int count = banks.getItemCount();
    // Trailing bytes are refused before anything is printed.
    if (int status = checkEnd(args[0], in, raw.getSize(), isList ? "bank list" : "bank record"))
        return status;

    bool damaged = false;
    // A "list" header line appears only for an "alst" block. A single bank starts directly with
    // its "bank" line.
    if (isList)
        std::printf("list, %d %s\n", count, count == 1 ? "bank" : "banks");
    for (int i = 0; i < banks.getItemCount(); ++i)
        printBank(args[0], banks[i], damaged);
    return damaged ? 1 : 0;
}

// ---- building from a table ----------------------------------------------

struct Token {
    // Set only for "..." fields, so a quoted ";" stays a value and does not start a new group.
    std::string text;
    bool quoted = false;
};

CString fromUTF8(const std::string& text)
{
    CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return s;
}

// Returns -1 for any character that is not a hex digit; callers test for this.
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

// Call read first: it parses the table into banks and reports the first problem. write then
// serialises the banks. preset points into the last bank's presets and receives the item lines.
class TableBuilder {
public:
    explicit TableBuilder(const char* file) : file(file) {}

    // Reads the table; reports the first problem and returns false.
    bool read(const ByteBuffer& text)
    {
        // The bytes are split at '\n'. The last line needs no newline, and a trailing newline adds
        // no extra line.
        std::string all(reinterpret_cast<const char*>(text.getData()), text.getSize());
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(start, end - start);
            // A '\r' before the newline is dropped, so tables with CRLF line ends read the same.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The line counter is raised before the line is handled, so fail reports the 1-based
            // number of the offending line.
            ++lineNumber;
            std::vector<Token> tokens;
            // checkText covers every field, the keyword included. A blank or comment-only line
            // gives no tokens and never reaches handle.
            if (!split(line, tokens) || !checkText(tokens) || (!tokens.empty() && !handle(tokens)))
                return false;
            start = end + 1;
        }
        // After the last line, lineNumber still holds that line, so this message carries it. An
        // empty file has lineNumber 0 and shows the file name alone.
        if (banks.isEmpty())
            return fail("the table names no bank");
        return true;
    }

    // The raw data of the block to write, and its identifier.
    long write(ByteBuffer& raw, int& id)
    {
        ziq::CWriteSeqBuffer out(2048);
        // A list writes the bank count as a 32-bit integer, then every bank record. A single bank
        // writes its record with no count.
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
        // The file:line form is used once any line was read; otherwise the message has only the
        // file name.
        if (lineNumber)
            reportProblem("%s:%d: %s", file, lineNumber, what.c_str());
        else
            reportProblem("%s: %s", file, what.c_str());
        return false;
    }

    // Names, keys and texts go into the bank as stream strings, which
    // readers take only as UTF-8: a field (an escape in it included) that
    // is not valid text is refused, never written garbled.
    bool checkText(const std::vector<Token>& tokens)
    {
        // The message gives the field number counted from 1 and the byte offset that
        // findInvalidUTF8 reports within the field.
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& text = tokens[i].text;
            int bad = ziq::CInputStream::findInvalidUTF8(reinterpret_cast<const unsigned char*>(text.data()),
                                                         static_cast<int>(text.size()));
            if (bad >= 0)
                return fail("field " + std::to_string(i + 1) + " is not valid UTF-8 text (byte " + std::to_string(bad) +
                            ")");
        }
        return true;
    }

    // Blank-separated fields; "..." holds blanks and escapes; '#' outside
    // quotes starts a comment.
    bool split(const std::string& line, std::vector<Token>& tokens)
    {
        size_t i = 0;
        while (true) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            // '#' starts a comment only where a field would begin. Inside an unquoted field such
            // as a#b it is kept as text.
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
                // A backslash at the end of the line gives 0 here, which is reported as an unknown
                // escape.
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
            // A closing quote must be followed by a blank or the end of the line, so "a"b is
            // refused.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                return fail("a quoted field must be followed by a blank");
            tokens.push_back(token);
        }
    }

    bool handle(const std::vector<Token>& tokens)
    {
        const std::string& keyword = tokens[0].text;
        // 'list' is accepted only before any bank, and only once.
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
            // A new bank clears the current preset, so items must follow a preset of this bank.
            preset = nullptr;
            return true;
        }
        if (keyword == "preset") {
            if (tokens.size() != 2)
                return fail("'preset' takes one field: the preset's name");
            if (banks.isEmpty())
                return fail("a preset needs a bank before it");
            auto& bank = banks[banks.getItemCount() - 1];
            // addItem returns the new preset's index in the bank. Later item lines go into that
            // preset.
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
        // A key may appear only once per preset; the first duplicate fails the whole table.
        if (preset->items.findNode(key))
            return fail("the key '" + tokens[1].text + "' is given twice in this preset");
        const std::string& type = tokens[3].text;
        ziq::CAudioParamStorageInfo layout;
        layout.elementSize = 1;
        size_t first = 4;
        if (type == "real") {
            layout.dataType = ziq::CAudioParamStorageInfo::DataReal;
            // For 'real', field 4 is the element size, checked by isValid, and values start at
            // field 5. For example, "item k p real 2 1 2 ; 3 4" gives the groups {1 2} and {3 4}.
            if (tokens.size() < 5 || !parseInt(tokens[4].text, layout.elementSize) || !layout.isValid())
                return fail("'real' needs an element size from 1 to " +
                            std::to_string(ziq::CAudioParamStorage::MaxElementSize));
            first = 5;
        } else if (type == "string") {
            layout.dataType = ziq::CAudioParamStorageInfo::DataString;
        } else if (type == "raw") {
            layout.dataType = ziq::CAudioParamStorageInfo::DataRaw;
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

        // The reader's limits, checked before anything is built: a group
        // past them would be written and then refused by every reader.
        const bool isItems = layout.dataType != ziq::CAudioParamStorageInfo::DataReal;
        // String and raw values count as items, and are limited by MaxItemCount. Real values are
        // limited by MaxGroupNumbers.
        const size_t maxValues =
            isItems ? size_t(ziq::CAudioParamData::MaxItemCount) : size_t(ziq::CAudioParamStorage::MaxGroupNumbers);
        for (size_t g = 0; g < groups.size(); ++g)
            if (groups[g].size() > maxValues)
                return fail("group " + std::to_string(g) + " holds " + std::to_string(groups[g].size()) +
                            " values; a stored group holds at most " + std::to_string(maxValues) +
                            (isItems ? " texts or byte runs" : " numbers"));

        // Each group goes into a storage of the layout as one change.
        ziq::CAudioParamStorage storage;
        storage.setInfo(layout);
        for (size_t g = 0; g < groups.size(); ++g) {
            ziq::CAudioParamData items;
            std::vector<double> numbers;
            if (!parseGroup(layout, groups[g], items, numbers))
                return false;
            // For example, with element size 2, a group of 5 numbers is refused, while 4 numbers
            // make 2 elements. For string and raw, elementSize is 1, so this never fails.
            if (numbers.size() % layout.elementSize)
                return fail("group " + std::to_string(g) + " holds " + std::to_string(numbers.size()) +
                            " numbers, not a multiple of the element size");
            ziq::CAudioParamChangeData change;
            // values and data point to this iteration's locals, which stay alive until setElements
            // returns. isSetCount makes elementCount the group's whole count.
            change.group = static_cast<int>(g);
            change.elementCount = static_cast<int>(numbers.size()) / layout.elementSize;
            change.isSetCount = true;
            change.info = layout;
            change.values = numbers.data();
            change.data = &items;
            if (!change.isWithinLimits())
                return fail("group " + std::to_string(g) + " is beyond what a parameter storage holds");
            storage.setElements(change);
        }

        // The item's bytes are the definition name as a stream string, then the storage record;
        // describeItem reads this same layout.
        ziq::CWriteSeqBuffer out(256);
        long err = out.writeString(fromUTF8(tokens[2].text));
        if (!err)
            err = storage.store(out, -1);
        if (err) {
            reportError(err);
            return false;
        }
        // items[key] is reached only when every group was accepted, so a failing item leaves the
        // preset without that key.
        out.moveToBuffer(preset->items[key].bytes);
        return true;
    }

    // The numbers of one group; string and raw elements become items of
    // `items` and their ids.
    bool parseGroup(const ziq::CAudioParamStorageInfo& layout, const std::vector<const Token*>& group,
                    ziq::CAudioParamData& items, std::vector<double>& numbers)
    {
        for (const Token* t : group) {
            if (layout.dataType == ziq::CAudioParamStorageInfo::DataReal) {
                double value = 0;
                if (!parseDouble(t->text, value))
                    return fail("'" + t->text + "' is no number");
                if (!std::isfinite(value))
                    return fail("'" + t->text + "' is no finite number");
                numbers.push_back(value);
            } else if (layout.dataType == ziq::CAudioParamStorageInfo::DataString) {
                // addString returns the item's id, which is stored as the element's number and
                // read back through idOfValue.
                numbers.push_back(items.addString(fromUTF8(t->text)));
            } else {
                ziq::CAudioRawData bytes;
                if (!parseHex(t->text, bytes))
                    return fail("'" + t->text + "' is no even run of hex digits");
                numbers.push_back(items.addRawData(bytes));
            }
        }
        return true;
    }

    static bool parseInt(const std::string& text, int& value)
    {
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // Any character left unparsed fails the parse, so "2x" is refused.
        return result.ec == std::errc() && result.ptr == text.data() + text.size();
    }

    static bool parseDouble(const std::string& text, double& value)
    {
        const char* begin = text.data();
        // from_chars does not accept a leading '+', so one '+' is skipped before parsing. "+-1"
        // keeps the plus and therefore fails.
        if (text.size() > 1 && text[0] == '+' && text[1] != '-')
            ++begin;
        auto result = std::from_chars(begin, text.data() + text.size(), value);
        // The end is compared with the whole text, so an empty field and trailing characters both
        // fail.
        return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
    }

    static bool parseHex(const std::string& text, ziq::CAudioRawData& bytes)
    {
        // An odd length is refused. For example, "0aFF" gives the bytes 0x0A 0xFF, and an empty
        // field gives zero bytes.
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
    // Null until the first preset of the current bank; every 'bank' line sets it back to null.
    ziq::CAudioPreset* preset = nullptr;
};

int bankBuild(char** args)
{
    ByteBuffer text;
    if (long err = readWholeFile(args[0], text))
        return reportError(err);
    TableBuilder table(args[0]);
    // read has already reported the problem, so only the status is returned here.
    if (!table.read(text))
        return 1;
    ByteBuffer raw;
    int id = 0;
    long err = table.write(raw, id);
    // The size limit is checked first, then the full read-back. Only if both pass is the output
    // file opened.
    if (!err && raw.getSize() > ziq::CAudioPresetBank::MaxRecordBytes)
        return reportProblem("%s: the bank's %d bytes are more than a bank may hold (%d)", args[0], raw.getSize(),
                             ziq::CAudioPresetBank::MaxRecordBytes);
    // Read back as bank-dump reads it, with the same limits: what a reader
    // would refuse is not written.
    if (!err) {
        const std::string problem = checkBankRecord(raw, id == ziq::BlockIdList);
        if (!problem.empty())
            return reportProblem("%s: %s; nothing was written", args[0], problem.c_str());
    }
    // Each step runs only when the previous one succeeded. The output is written with openReplace,
    // writeCompressedData and commit, under the id that write chose.
    ziq::CFileWriter writer;
    if (!err)
        err = writer.openReplace(argText(args[1]));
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
