/*
 * Parses a program's command line into required positional arguments and options, and prints usage
 * text. Arguments are declared with addReqArg and addOptArg, setWords stores the words after
 * argv[0], and checkArgs then gives each word a position, takes the options out of the word list
 * and converts every text through parseArgValue into its value union. Required arguments live in
 * reqArgMap, with pointers in reqArgList in declaration order; each option is one element of
 * optArgList, reached in optArgMap under both its short and its long name. All printing wraps
 * words through printWord into the stream output.
 */
#include "Core/App/CArguments.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"

namespace ziq {

namespace {

// Every CArguments declares -h/--help with this text; naming it makes checkArgs print the full
// usage and stop.
char const HelpDescription[] = "-h, --help: prints this command line information.";
char const NoticeWord[] = "Copyright";
char const AuthorIdentity[] = "Quarmel";
// A word fits on a line when it ends at column 79 or earlier.
constexpr int LineWidth = 80;

CString decimal(int value)
{
    return CString::itos(value, 0, 10);
}

bool isAsciiLetter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool endsWithSlash(CString const& text)
{
    return !text.isEmpty() && text[text.getLength() - 1] == '/';
}

// A failure found by checkArgs.
long checkError(int line, char const* message, CString const& arg1 = CString::EmptyString,
                CString const& arg2 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, arg1, arg2);
}

// A failure found by parseArgValue.
long valueError(int line, char const* message, CString const& arg1, CString const& arg2,
                CString const& arg3 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, CString::EmptyString, message, arg1, arg2, arg3);
}

} // namespace

CArguments::CArguments()
{
    addOptArg("h", "help", ArgBool, HelpDescription, "false");
}

// Keeps the words after argv[0] as UTF-8 text; checkArgs later trims and consumes them in place.
void CArguments::setWords(int argc, char const* const* argv)
{
    words.clear();
    for (int i = 1; i < argc; ++i)
        words.add().assignUTF8(reinterpret_cast<unsigned char const*>(argv[i]));
}

// Declares the next positional argument; its index, its order among the required ones, decides
// which word it takes. Returns null for an empty or already declared name. name points at the
// map's own key.
CArguments::CReqArg* CArguments::addReqArg(CString const& name, CArgType type, CString const& description)
{
    if (name.isEmpty() || reqArgMap.findNode(name) != nullptr)
        return nullptr;
    auto* node = reqArgMap.insertNode(name);
    CReqArg& arg = node->value;
    arg.index = reqArgList.getItemCount();
    arg.name = &node->key;
    arg.type = type;
    arg.description = description;
    arg.position = -1;
    arg.value.clear();
    reqArgList.add(&arg);
    return &arg;
}

// Declares an option under a one-character short name and a long name. Returns null when the short
// name is not one character, the long one is empty, they are equal, or either is already a key of
// any option. defaultText stays in text unless the command line gives a value.
CArguments::COptArg* CArguments::addOptArg(CString const& shortName, CString const& longName, CArgType type,
                                           CString const& description, CString const& defaultText)
{
    if (shortName.getLength() != 1 || longName.isEmpty() || shortName == longName ||
        optArgMap.findNode(shortName) != nullptr || optArgMap.findNode(longName) != nullptr)
        return nullptr;
    COptArg& opt = optArgList.add();
    auto* shortEntry = optArgMap.insertNode(shortName);
    shortEntry->value = &opt;
    auto* longEntry = optArgMap.insertNode(longName);
    longEntry->value = &opt;
    opt.shortName = &shortEntry->key;
    // givenName starts as the long name; checkArgs sets it to the spelling actually used, for
    // later messages.
    opt.givenName = &longEntry->key;
    opt.type = type;
    opt.description = description;
    opt.text = defaultText;
    opt.position = -1;
    opt.value.clear();
    return &opt;
}

CArguments::CReqArg* CArguments::getReqArg(CString const& name) const
{
    auto* node = reqArgMap.findNode(name);
    // The map holds required arguments by value; the const_cast lets a const lookup hand out a
    // changeable one.
    return node ? const_cast<CReqArg*>(&node->value) : nullptr;
}

CArguments::COptArg* CArguments::getOptArg(CString const& name) const
{
    auto* node = optArgMap.findNode(name);
    return node ? node->value : nullptr;
}

// A word without a leading '-' fills the next required argument; any other is an option and is
// erased from words, so afterwards words holds only the positional ones, in order. A help request,
// or no words while arguments are required, prints usage and returns an error code without message
// text.
long CArguments::checkArgs()
{
    int const reqCount = reqArgList.getItemCount();
    if (reqCount > 0 && words.isEmpty()) {
        printUsageInfo(false);
        printParagraph("Please specify --help or -h to get the command line information.", false, false);
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName());
    }

    int i = 0; // the word looked at; also the count of positional words so far
    int p = 1; // command-line position: an option and its separate value share one
    while (i < words.getItemCount()) {
        CString& word = words[i];
        word = word.trim();
        // An empty word also counts as positional. With 2 required arguments, a third positional
        // word fails here.
        if (word.isEmpty() || word[0] != '-') {
            if (i >= reqCount)
                return checkError(__LINE__,
                                  "@ziqstr_CArguments_check_TooManyArguments Too many arguments specified in the "
                                  "command line at position %1.",
                                  decimal(p));
            reqArgList[i]->position = p;
            ++i;
            ++p;
            continue;
        }
        // A lone '-' names no option.
        if (word.getLength() == 1)
            return checkError(__LINE__,
                              "@ziqstr_CArguments_check_InvalidArgument Invalid argument \"%1\" specified at "
                              "command line position %2.",
                              word, decimal(p));

        decltype(optArgMap.findNode(word)) entry = nullptr;
        COptArg* opt = nullptr;
        // Short form: the letter is the second character, and the value is attached, as in -ofile,
        // or is the next word, as in -o file.
        if (word[1] != '-') {
            CString key;
            key += static_cast<int>(word[1]);
            entry = optArgMap.findNode(key);
            if (entry == nullptr)
                return checkError(__LINE__,
                                  "@ziqstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
                                  "specified at command line position %2.",
                                  word, decimal(p));
            opt = entry->value;
            CString rest = word.substr(2).trim();
            // A flag takes no attached value; naming it sets it to true.
            if (opt->type == ArgBool) {
                if (!rest.isEmpty())
                    return checkError(__LINE__,
                                      "@ziqstr_CArguments_check_UnexpectedArgValue Unexpected argument value "
                                      "specified in \"%1\" at command line position %2.",
                                      word, decimal(p));
                opt->text = "true";
            } else {
                if (rest.isEmpty()) {
                    if (i + 1 >= words.getItemCount())
                        return checkError(__LINE__,
                                          "@ziqstr_CArguments_check_NoArgumentValue No argument value specified "
                                          "in \"%1\" at command line position %2.",
                                          word, decimal(p));
                    // The value word is erased here, so it is not taken as positional and does not
                    // move p: option and value share one position.
                    rest = words[i + 1].trim();
                    words.erase(i + 1);
                }
                opt->text = rest;
            }
        } else {
            // Long form: --name for a flag, --name=value otherwise; more than one '=' fails, and
            // so does a missing value for a non-flag.
            CStructArray<CString, 32> pieces;
            word.substr(2).split(pieces, '=', false);
            CString name = pieces.isEmpty() ? CString() : pieces[0].trim();
            entry = optArgMap.findNode(name);
            // After '--' only a long name is accepted: the key found must not be the option's
            // short name, nor also name a required argument.
            if (entry == nullptr || &entry->key == entry->value->shortName || reqArgMap.findNode(name) != nullptr)
                return checkError(__LINE__,
                                  "@ziqstr_CArguments_check_InvalidArgumentName Invalid argument name in \"%1\" "
                                  "specified at command line position %2.",
                                  word, decimal(p));
            opt = entry->value;
            if (pieces.getItemCount() > 2 || (pieces.getItemCount() < 2 && opt->type != ArgBool))
                return checkError(__LINE__,
                                  "@ziqstr_CArguments_check_NoArgumentValue No argument value specified in \"%1\" "
                                  "at command line position %2.",
                                  word, decimal(p));
            opt->text = pieces.getItemCount() == 2 ? pieces[1].trim() : CString("true");
        }

        // An option may be given once, in either spelling: -o a --out=b fails on the second word.
        if (opt->position != -1)
            return checkError(__LINE__,
                              "@ziqstr_CArguments_check_RedefinedArgValue Redefining argument \"%1\"'s value at "
                              "command line position %2 is not allowed.",
                              *opt->givenName, decimal(p));
        // Help is answered even when other words follow; the error code makes the caller stop.
        if (entry->key == "h" || entry->key == "help") {
            printUsageInfo(true);
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName());
        }
        opt->givenName = &entry->key;
        opt->position = p;
        // i stays, so the next word slides into place; only p advances.
        words.erase(i);
        ++p;
    }

    if (words.getItemCount() < reqCount)
        return checkError(__LINE__,
                          "@ziqstr_CArguments_check_NotEnoughArguments Not enough required arguments specified in "
                          "the command line.");

    for (int k = 0; k < reqCount; ++k) {
        CReqArg& arg = *reqArgList[k];
        arg.value.clear();
        // Required arguments read words by their declaration index, which matches because
        // positional words fill them in that order.
        if (long error = parseArgValue(arg.value, words[arg.index], arg.type, *arg.name, arg.position))
            return ZIQ_PASS_ERROR(error);
    }
    for (int k = 0; k < optArgList.getItemCount(); ++k) {
        COptArg& opt = optArgList[k];
        opt.value.clear();
        // Options not given are parsed from their default text, at position -1.
        if (long error = parseArgValue(opt.value, opt.text, opt.type, *opt.givenName, opt.position))
            return ZIQ_PASS_ERROR(error);
    }
    return 0;
}

// Checks and converts text by type. Names are normalised in place: backslashes become '/', and a
// non-empty folder gets a trailing '/', so 'a\b' becomes 'a/b/'. Flags and numbers are parsed into
// value; a failure names the argument and its position.
long CArguments::parseArgValue(CArgValueUnion& value, CString& text, CArgType type, CString const& name, int position)
{
    switch (type) {
    case ArgFileName:
    case ArgFileNameOrEmpty:
    case ArgFolderName:
        // Characters with codes below 31 are refused in any name.
        for (int k = 0; k < text.getLength(); ++k)
            if (text[k] < 31)
                return valueError(__LINE__,
                                  "@ziqstr_CArguments_parseArgValue_InvalidFileChar Argument \"%1\" specified at "
                                  "the command line position %2 contains unallowed characters.",
                                  name, decimal(position));
        text.replace("\\", "/");
        if (type == ArgFolderName) {
            if (!text.isEmpty() && !endsWithSlash(text))
                text += '/';
            return 0;
        }
        // ArgFileNameOrEmpty allows an empty text, ArgFileName does not; neither may end in '/'.
        if (type == ArgFileName && text.isEmpty())
            return valueError(__LINE__,
                              "@ziqstr_CArguments_parseArgValue_EmptyFileName File name argument \"%1\" specified "
                              "at the command line position %2 cannot be empty.",
                              name, decimal(position));
        if (endsWithSlash(text))
            return valueError(__LINE__,
                              "@ziqstr_CArguments_parseArgValue_SlashFileName File name argument \"%1\" specified "
                              "at the command line position %2 cannot end with a slash.",
                              name, decimal(position));
        return 0;

    case ArgCIdent:
        if (text.isEmpty())
            return valueError(__LINE__,
                              "@ziqstr_CArguments_parseArgValue_EmptyCIdent Argument \"%1\" specified at the "
                              "command line position %2 contains an empty C identifier.",
                              name, decimal(position));
        // ASCII letters and '_' may stand anywhere, digits only after the first character: 'x1'
        // passes, '1x' and 'a-b' fail.
        for (int k = 0; k < text.getLength(); ++k) {
            uint32_t c = text[k];
            if (isAsciiLetter(c) || c == '_')
                continue;
            if (k == 0)
                return valueError(__LINE__,
                                  "@ziqstr_CArguments_parseArgValue_CIdentNonAlpha C identifier \"%1\" specified "
                                  "in the \"%2\" argument at the command line position %3 cannot begin with a "
                                  "non-alpha character.",
                                  text, name, decimal(position));
            if (c < '0' || c > '9')
                return valueError(__LINE__,
                                  "@ziqstr_CArguments_parseArgValue_InvalidCIdentChar C identifier \"%1\" "
                                  "specified in the \"%2\" argument at the command line position %3 contains "
                                  "unallowed character(s).",
                                  text, name, decimal(position));
        }
        return 0;

    case ArgBool: {
        bool ok = false;
        // Lower-cased before getBool, so the case of the word given does not matter.
        value.boolValue = text.tolower().getBool(false, &ok);
        if (!ok)
            return valueError(__LINE__,
                              "@ziqstr_CArguments_parseArgValue_InvalidBool Invalid argument \"%1\"'s boolean "
                              "value \"%2\" specified at the command line position %3.",
                              name, text, decimal(position));
        return 0;
    }

    case ArgInt: {
        bool ok = false;
        value.intValue = text.getInt(0, &ok);
        if (!ok)
            return valueError(__LINE__,
                              "@ziqstr_CArguments_parseArgValue_InvalidInt Invalid argument \"%1\"'s integer value "
                              "\"%2\" specified at the command line position %3.",
                              name, text, decimal(position));
        return 0;
    }

    case ArgDouble: {
        bool ok = false;
        value.doubleValue = text.getDouble(0.0, &ok);
        if (!ok)
            return valueError(__LINE__,
                              "@ziqstr_CArguments_parseArgValue_InvalidDouble Invalid argument \"%1\"'s floating "
                              "point value \"%2\" specified at the command line position %3.",
                              name, text, decimal(position));
        return 0;
    }

    default: // ArgString and unknown types: any text
        return 0;
    }
}

// Prints a header of program name without folder, build date in parentheses, notice word,
// buildDate from its eighth character on, and the author; then the usage line and the description.
// full adds each argument's description.
void CArguments::printUsageInfo(bool full)
{
    CString const& module = CSystem::AppModuleName;
    int slash = module.isEmpty() ? -1 : module.rfindChar('/');
    CString program = slash >= 0 ? module.substr(slash + 1) : module;

    int column = 0;
    printWord(program, column, false);
    printWord("(" + buildDate + ")", column, false);
    printWord(NoticeWord, column, false);
    printWord(buildDate.getLength() > 7 ? buildDate.substr(7) : CString(), column, false);
    printWord(AuthorIdentity, column, false);
    print("\n\n");

    column = 0;
    printWord("Usage:", column, true);
    printWord(program, column, true);
    for (int k = 0; k < reqArgList.getItemCount(); ++k)
        printWord("<" + *reqArgList[k]->name + ">", column, true);
    // optArgList always holds the help option, so more than one means other options were declared.
    if (optArgList.getItemCount() > 1)
        printWord("[options]", column, true);
    print("\n\n");

    printParagraph(description, false, true);
    if (!full)
        return;

    int reqCount = reqArgList.getItemCount();
    if (reqCount > 0) {
        printParagraph(reqCount == 1 ? "* Required argument:"
                                     : "* Required arguments (should be defined in a strict left-to-right order):",
                       false, false);
        for (int k = 0; k < reqCount; ++k)
            printParagraph(reqArgList[k]->description, true, false);
        print("\n");
    }
    printParagraph("* Optional arguments (can be defined anywhere in the command line):", false, false);
    for (int k = 0; k < optArgList.getItemCount(); ++k)
        printParagraph(optArgList[k].description, true, false);
}

// Prints one word after one blank, or two when column is negative, which marks an ended sentence.
// A word that would pass column 79 starts a new line, indented by two when indent is set: at
// column 75 a word of 4 needs 1 + 4 + 75 = 80, so it wraps. After a word ending in '.', column is
// stored negated.
void CArguments::printWord(CString const& word, int& column, bool indent)
{
    int length = word.getLength();
    if (length == 0)
        return;
    int separator = 0;
    if (column < 0) {
        separator = 2; // after the end of a sentence
        column = -column;
    } else if (column > 0) {
        separator = 1;
    }
    if (separator + length + column <= LineWidth - 1) {
        print(separator == 2 ? "  " : (separator == 1 ? " " : ""));
        print(word);
        column += separator + length;
    } else if (indent) {
        print("\n  ");
        print(word);
        column = (length + 2) % LineWidth;
    } else {
        print("\n");
        print(word);
        column = length % LineWidth;
    }
    if (word[length - 1] == '.')
        column = -column;
}

void CArguments::printParagraph(CString const& text, bool indent, bool blankLineAfter)
{
    CStructArray<CString, 32> paragraphWords;
    text.split(paragraphWords, ' ', true);
    int column = 0;
    for (int k = 0; k < paragraphWords.getItemCount(); ++k)
        printWord(paragraphWords[k], column, indent);
    print(blankLineAfter ? "\n\n" : "\n");
}

void CArguments::print(CString const& text)
{
    auto utf8 = text.convertToUTF8();
    // size counts a closing zero byte, which is not written; an empty text writes nothing.
    if (utf8.size > 1)
        std::fwrite(utf8.data, 1, static_cast<size_t>(utf8.size - 1), output);
}

void CArguments::print(char const* text)
{
    std::fputs(text, output);
}

} // namespace ziq
