#pragma once
// Command-line arguments: required ones by position, options anywhere by a
// one-dash short name or a two-dash long name, each converted to a typed
// value; a usage text wrapped at 80 columns.
#include <cstdint>
#include <cstdio>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"

namespace ziq {

enum CArgType : int32_t {
    ArgString = 0,
    ArgFileName = 1,
    ArgFileNameOrEmpty = 2,
    ArgFolderName = 3,
    ArgCIdent = 4,
    ArgBool = 5,
    ArgInt = 6,
    ArgDouble = 7,
};

union CArgValueUnion {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    uint64_t bits;

    void clear() { bits = 0; }
};
static_assert(sizeof(CArgValueUnion) == 8);

class CArguments {
public:
    struct CReqArg {
        int32_t index = 0;             // among the words left once the options are out
        CString const* name = nullptr; // its key in reqArgMap
        CArgType type = ArgString;
        CString description;
        int32_t position = -1;
        CArgValueUnion value{};
    };

    struct COptArg {
        CString const* shortName = nullptr; // its one-character key in optArgMap
        CArgType type = ArgString;
        CString description;
        CString text;                       // the default until the command line gives one
        CString const* givenName = nullptr; // the key it was given under; the long name before
        int32_t position = -1;
        CArgValueUnion value{};
    };

    CStructArray<CString, 32> words;
    CString description;
    CString buildDate;
    CMap<CString, CReqArg> reqArgMap;
    CArray<CReqArg*, 32> reqArgList;
    CStructArray<COptArg, 32> optArgList;
    CMap<CString, COptArg*> optArgMap;

    // Where the usage text goes.
    FILE* output = stdout;

    // Declares the help option (-h, --help).
    CArguments();
    CArguments(CArguments const&) = delete;
    CArguments& operator=(CArguments const&) = delete;

    // The words after the program's own name (argv[0]), decoded from UTF-8.
    void setWords(int argc, char const* const* argv);

    // Null when the name is empty or already declared.
    CReqArg* addReqArg(CString const& name, CArgType type, CString const& description);
    // Null when either name is empty or taken, or the short name is not one
    // character long.
    COptArg* addOptArg(CString const& shortName, CString const& longName, CArgType type, CString const& description,
                       CString const& defaultText);

    // Lookup by name (an option by either of its names); null when unknown.
    CReqArg* getReqArg(CString const& name) const;
    COptArg* getOptArg(CString const& name) const;

    long checkArgs();
    long parseArgValue(CArgValueUnion& value, CString& text, CArgType type, CString const& name, int position);
    void printUsageInfo(bool full);
    void printWord(CString const& word, int& column, bool indent);
    void printParagraph(CString const& text, bool indent, bool blankLineAfter);

private:
    void print(CString const& text);
    void print(char const* text);
};

} // namespace ziq
