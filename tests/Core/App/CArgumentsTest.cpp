/*
 * Tests the command-line argument parser: declaring required and optional arguments, loading
 * words, parsing and validating them in checkArgs, converting values by type, and printing usage
 * text wrapped to the line width. Each test builds a CArguments, points its output at an in-memory
 * stream through Capture, fills its word list, and then compares two things: the message line that
 * outcome takes from the returned code, and the text that was printed. The fixture sets
 * CSystem::AppModuleName before each test and restores it afterwards, so the program name in usage
 * text is always the same.
 */
#include "Core/App/CArguments.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using ziq::CArguments;
using ziq::CArgValueUnion;
using ziq::CString;
using ziq::CSystem;

namespace {

// convertToUTF8 reports a size that counts a final terminating byte, so size - 1 keeps only the
// text bytes.
std::string utf8(CString const& s)
{
    auto b = s.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(b.data), static_cast<size_t>(b.size - 1));
}

// Everything the arguments print, as one text.
class Capture {
public:
    // open_memstream grows buffer itself, and the arguments' output is pointed at the same stream,
    // so everything they print ends up in buffer.
    explicit Capture(CArguments& args) { args.output = stream = open_memstream(&buffer, &length); }
    ~Capture()
    {
        // The stream is closed before the buffer is freed, because closing the stream may still
        // write to buffer and length.
        std::fclose(stream);
        std::free(buffer);
    }
    std::string text()
    {
        // open_memstream updates buffer and length only on flush or close, so a flush must come
        // before they are read.
        std::fflush(stream);
        return std::string(buffer, length);
    }

private:
    // The stream is owned by Capture and is closed in the destructor.
    FILE* stream;
    // Both start empty; open_memstream replaces them with its own allocation and size.
    char* buffer = nullptr;
    size_t length = 0;
};

// The message line of a failure ("" for one with an empty message), and
// "ok" for success. Releases the record.
std::string outcome(long code)
{
    // A zero code means success, and any other value is decoded as an error record.
    if (code == 0)
        return "ok";
    CString text;
    // With false, isError writes just the message line, ending in a newline, into text.
    EXPECT_TRUE(ziq::isError(code, text, false));
    std::string line = utf8(text);
    // Drops the trailing newline, so an empty message "\n" becomes "".
    return line.substr(0, line.size() - 1);
}

// Sets the list the way CArguments::setWords leaves it once argv[0] is skipped, so each test list
// starts with the first real argument.
void setWords(CArguments& args, std::vector<std::string> const& words)
{
    args.words.clear();
    for (std::string const& w : words)
        args.words.add(CString(w.c_str()));
}

// Used after checkArgs to see which words are left; the cases show that option words are removed
// and surrounding whitespace is trimmed.
std::vector<std::string> wordsOf(CArguments const& args)
{
    std::vector<std::string> v;
    for (int i = 0; i < args.words.getItemCount(); ++i)
        v.push_back(utf8(args.words[i]));
    return v;
}

class CArgumentsTest : public ::testing::Test {
protected:
    CString savedModule;
    void SetUp() override
    {
        // The value is saved so TearDown can restore it for the next test.
        savedModule = CSystem::AppModuleName;
        // Usage text prints only the part after the last slash, so this path shows up as "qtool".
        CSystem::AppModuleName = "/opt/bin/qtool";
    }
    void TearDown() override { CSystem::AppModuleName = savedModule; }
};

// One required argument and a few options of each kind.
struct Declared {
    // Declared before capture, so it exists when Capture sets its output.
    CArguments args;
    Capture capture{args};
    CArguments::CReqArg* input;
    CArguments::COptArg* verbose;
    CArguments::COptArg* output;
    CArguments::COptArg* level;
    CArguments::COptArg* flag;

    Declared()
    {
        args.buildDate = "Mar 14 2024";
        args.description = "Converts things.";
        // Each add call returns the new declaration, or nullptr when it is refused; the pointers
        // are kept so the cases can read the parsed values.
        input = args.addReqArg("input", ziq::ArgString, "<input>: what to read.");
        // The last argument is the default text, which is converted whenever the option is not
        // given.
        verbose = args.addOptArg("v", "verbose", ziq::ArgBool, "-v, --verbose: talk.", "false");
        output = args.addOptArg("o", "output", ziq::ArgString, "-o, --output: where to write.", "out");
        level = args.addOptArg("l", "level", ziq::ArgInt, "-l, --level: how hard.", "1");
        flag = args.addOptArg("f", "flag", ziq::ArgBool, "-f, --flag: a switch.", "true");
        // Accepted even though its long name matches the required argument, and it appears in the
        // help list; a case below shows "--input=x" is still refused as an invalid name.
        args.addOptArg("i", "input", ziq::ArgString, "-i: same name as the required one.", "");
    }
};

} // namespace

TEST_F(CArgumentsTest, DeclarationsRefuseClashes)
{
    CArguments args;
    // The help option exists before anything is declared, and its short and long names give the
    // same object.
    EXPECT_NE(args.getOptArg("h"), nullptr);
    EXPECT_EQ(args.getOptArg("h"), args.getOptArg("help"));
    // Each refusal returns nullptr: a short name already taken, a long name already taken, a short
    // name longer than one character, an empty long name.
    EXPECT_EQ(args.addOptArg("h", "other", ziq::ArgBool, "", ""), nullptr);
    EXPECT_EQ(args.addOptArg("x", "help", ziq::ArgBool, "", ""), nullptr);
    EXPECT_EQ(args.addOptArg("xy", "long", ziq::ArgBool, "", ""), nullptr);
    EXPECT_EQ(args.addOptArg("x", "", ziq::ArgBool, "", ""), nullptr);
    ASSERT_NE(args.addReqArg("a", ziq::ArgString, ""), nullptr);
    // Required names must be unique and non-empty; the type plays no part in the check.
    EXPECT_EQ(args.addReqArg("a", ziq::ArgInt, ""), nullptr);
    EXPECT_EQ(args.addReqArg("", ziq::ArgInt, ""), nullptr);
    // This single entry is the built-in help option, so none of the four refused calls added
    // anything.
    EXPECT_EQ(args.optArgList.getItemCount(), 1);
    EXPECT_EQ(args.reqArgList.getItemCount(), 1);

    // The second word is "café" in UTF-8.
    char const* argv[] = {"prog", "caf\xC3\xA9", "-v"};
    // argv[0] is skipped, so three entries give two words.
    args.setWords(3, argv);
    ASSERT_EQ(args.words.getItemCount(), 2);
    // The two UTF-8 bytes become the single character U+00E9, at index 3 of the four-character
    // word.
    EXPECT_EQ(args.words[0][3], 0xE9u);
}

TEST_F(CArgumentsTest, NoWordsConvertsEveryDefault)
{
    CArguments args;
    Capture capture(args);
    // A hex default converts like a typed value: "0x10" gives 16.
    auto* level = args.addOptArg("l", "level", ziq::ArgInt, "", "0x10");
    auto* folder = args.addOptArg("d", "dir", ziq::ArgFolderName, "", "a\\b");
    // With no words and no required arguments, checkArgs succeeds and converts each option's
    // default.
    EXPECT_EQ(outcome(args.checkArgs()), "ok");
    EXPECT_EQ(level->value.intValue, 16);
    // -1 marks a value that came from the default rather than from a word.
    EXPECT_EQ(level->position, -1);
    // The folder default has its backslash turned into a slash and gets a trailing slash added.
    EXPECT_EQ(utf8(folder->text), "a/b/");
    EXPECT_FALSE(args.getOptArg("help")->value.boolValue);
    // Success prints nothing.
    EXPECT_EQ(capture.text(), "");

    level->text = "abc"; // a default that does not convert names the option by its long name
    EXPECT_EQ(outcome(args.checkArgs()),
              "Invalid argument \"level\"'s integer value \"abc\" specified at the command line position -1.");
}

TEST_F(CArgumentsTest, NoWordsWithARequiredArgumentPrintsTheShortUsage)
{
    Declared d;
    // With a required argument and no words, checkArgs prints a short usage and returns an error
    // whose message is empty.
    EXPECT_EQ(outcome(d.args.checkArgs()), "");
    EXPECT_EQ(d.capture.text(), "qtool (Mar 14 2024) Copyright 2024 Quarmel\n"
                                "\n"
                                "Usage: qtool <input> [options]\n"
                                "\n"
                                "Converts things.\n"
                                "\n"
                                "Please specify --help or -h to get the command line information.\n");
}

TEST_F(CArgumentsTest, HelpPrintsTheFullUsage)
{
    Declared d;
    // "x" fills the required <input>, and -h is reached before the lone dash.
    setWords(d.args, {"x", "-h", "-"}); // the words after help are not examined
    // Help also returns an error with an empty message, which stops the caller just as a failure
    // would.
    EXPECT_EQ(outcome(d.args.checkArgs()), "");
    // Full usage adds the required-argument section and the optional list, with help first and
    // then the options in the order they were declared.
    EXPECT_EQ(d.capture.text(), "qtool (Mar 14 2024) Copyright 2024 Quarmel\n"
                                "\n"
                                "Usage: qtool <input> [options]\n"
                                "\n"
                                "Converts things.\n"
                                "\n"
                                "* Required argument:\n"
                                "<input>: what to read.\n"
                                "\n"
                                "* Optional arguments (can be defined anywhere in the command line):\n"
                                "-h, --help: prints this command line information.\n"
                                "-v, --verbose: talk.\n"
                                "-o, --output: where to write.\n"
                                "-l, --level: how hard.\n"
                                "-f, --flag: a switch.\n"
                                "-i: same name as the required one.\n");

    Declared first;
    setWords(first.args, {"-", "--help"});
    // Words are examined left to right, so the lone dash fails before --help is reached and
    // nothing is printed.
    EXPECT_EQ(outcome(first.args.checkArgs()), "Invalid argument \"-\" specified at command line position 1.");
    EXPECT_EQ(first.capture.text(), "");

    // Help alone is no reason for "[options]"; two required arguments take
    // the plural heading; a program name without a slash is used whole.
    CSystem::AppModuleName = "tool";
    CArguments plain;
    Capture capture(plain);
    plain.addReqArg("a", ziq::ArgString, "a.");
    plain.addReqArg("b", ziq::ArgString, "b.");
    setWords(plain, {"--help"});
    // A required argument that is missing is not reported when help is asked for.
    EXPECT_EQ(outcome(plain.checkArgs()), "");
    EXPECT_EQ(capture.text(), "tool () Copyright Quarmel\n"
                              "\n"
                              "Usage: tool <a> <b>\n"
                              "\n"
                              "\n"
                              "\n"
                              "* Required arguments (should be defined in a strict left-to-right order):\n"
                              "a.\n"
                              "b.\n"
                              "\n"
                              "* Optional arguments (can be defined anywhere in the command line):\n"
                              "-h, --help: prints this command line information.\n");
}

TEST_F(CArgumentsTest, CommandLineCases)
{
    // Each case has the words, the expected outcome, and an optional check that runs on the parsed
    // declarations.
    struct Case {
        std::vector<std::string> words;
        std::string expected;
        std::function<void(Declared&)> check;
    } cases[] = {
        {{"-"}, "Invalid argument \"-\" specified at command line position 1.", nullptr},
        {{" in ", "\t-v\r\n"},
         "ok",
         [](Declared& d) {
             // Leading and trailing whitespace, tabs and line ends included, is trimmed from every
             // word, and the option word is removed from the list.
             EXPECT_EQ(wordsOf(d.args), std::vector<std::string>{"in"});
             // A boolean option given without a value gets the text "true".
             EXPECT_EQ(utf8(d.verbose->text), "true");
             EXPECT_TRUE(d.verbose->value.boolValue);
             EXPECT_EQ(d.verbose->position, 2);
             // givenName keeps the spelling that was typed, here the short one.
             EXPECT_EQ(utf8(*d.verbose->givenName), "v");
             EXPECT_EQ(d.input->position, 1);
             EXPECT_EQ(d.level->value.intValue, 1); // default
             EXPECT_TRUE(d.flag->value.boolValue);
         }},
        {{"in", "-vx"}, "Unexpected argument value specified in \"-vx\" at command line position 2.", nullptr},
        {{"in", "--v"}, "Invalid argument name in \"--v\" specified at command line position 2.", nullptr},
        {{"in", "-q"}, "Invalid argument name in \"-q\" specified at command line position 2.", nullptr},
        {{"in", "--nope"}, "Invalid argument name in \"--nope\" specified at command line position 2.", nullptr},
        {{"in", "--"}, "Invalid argument name in \"--\" specified at command line position 2.", nullptr},
        {{"in", "--input=x"}, "Invalid argument name in \"--input=x\" specified at command line position 2.", nullptr},
        {{"-o", "-p", "in"},
         "ok",
         [](Declared& d) {
             // An option that takes a value consumes the next word even when that word starts with
             // a dash.
             EXPECT_EQ(utf8(d.output->text), "-p");
             EXPECT_EQ(d.output->position, 1);
             // Positions count arguments, not words: "-o -p" is argument 1, so "in" is 2 even
             // though it is the third word.
             EXPECT_EQ(d.input->position, 2);
             EXPECT_EQ(wordsOf(d.args), std::vector<std::string>{"in"});
         }},
        {{"in", "-ofile"}, "ok", [](Declared& d) { EXPECT_EQ(utf8(d.output->text), "file"); }},
        {{"in", "-o"}, "No argument value specified in \"-o\" at command line position 2.", nullptr},
        {{"in", "--level=3"},
         "ok",
         [](Declared& d) {
             // A long name takes its value after '=', and givenName records the long spelling.
             EXPECT_EQ(d.level->value.intValue, 3);
             EXPECT_EQ(utf8(*d.level->givenName), "level");
         }},
        {{"in", "--level= 3"}, "ok", [](Declared& d) { EXPECT_EQ(d.level->value.intValue, 3); }},
        {{"in", "-l", "7"}, "ok", [](Declared& d) { EXPECT_EQ(d.level->value.intValue, 7); }},
        {{"in", "--level="},
         "Invalid argument \"level\"'s integer value \"\" specified at the command line position 2.",
         nullptr},
        {{"in", "--level"}, "No argument value specified in \"--level\" at command line position 2.", nullptr},
        {{"in", "--level=a=b"}, "No argument value specified in \"--level=a=b\" at command line position 2.", nullptr},
        {{"in", "--verbose"}, "ok", [](Declared& d) { EXPECT_TRUE(d.verbose->value.boolValue); }},
        {{"in", "--flag=false"}, "ok", [](Declared& d) { EXPECT_FALSE(d.flag->value.boolValue); }},
        {{"in", "--flag=False"}, "ok", [](Declared& d) { EXPECT_FALSE(d.flag->value.boolValue); }},
        {{"--verbose=TRUE", "in"}, "ok", [](Declared& d) { EXPECT_TRUE(d.verbose->value.boolValue); }},
        {{"in", "--flag=yes"},
         "Invalid argument \"flag\"'s boolean value \"yes\" specified at the command line position 2.",
         nullptr},
        {{"-o", "x", "a", "b"},
         "Too many arguments specified in the command line at position 3.",
         [](Declared& d) { EXPECT_EQ(d.input->position, 2); }},
        {{"-5"}, "Invalid argument name in \"-5\" specified at command line position 1.", nullptr},
        {{"in", "-v", "--verbose"},
         "Redefining argument \"v\"'s value at command line position 3 is not allowed.",
         nullptr},
        {{"-v"}, "Not enough required arguments specified in the command line.", nullptr},
    };
    // Each case gets a fresh Declared, so values and positions cannot carry over from one case to
    // the next.
    for (Case const& c : cases) {
        std::string joined;
        for (std::string const& w : c.words)
            joined += "'" + w + "' ";
        // The trace quotes each word, so any whitespace inside them shows in a failure.
        SCOPED_TRACE(joined);
        Declared d;
        setWords(d.args, c.words);
        EXPECT_EQ(outcome(d.args.checkArgs()), c.expected);
        if (c.check)
            c.check(d);
        // No case prints anything: parse errors are returned, never written to output.
        EXPECT_EQ(d.capture.text(), "");
    }
}

TEST_F(CArgumentsTest, RequiredValueErrorsCarryTheCheckLevel)
{
    CArguments args;
    // count is listed first and parses, so its value is set before the file argument fails.
    args.addReqArg("count", ziq::ArgInt, "");
    args.addReqArg("file", ziq::ArgFileName, "");
    Capture capture(args);
    // The backslash is turned into a slash first, and then the trailing slash is refused.
    setWords(args, {"12", "dir\\"});
    long code = args.checkArgs();
    ASSERT_NE(code, 0);
    EXPECT_EQ(args.getReqArg("count")->value.intValue, 12);
    EXPECT_EQ(utf8(args.words[1]), "dir/"); // rewritten in place before the refusal
    CString text;
    // Passing true asks isError for the detailed text, which adds level lines after the message
    // line.
    ASSERT_TRUE(ziq::isError(code, text, true));
    std::string lines = utf8(text);
    // Positions here count from 1, so the second required argument reports position 2.
    EXPECT_EQ(lines.substr(0, lines.find('\n')),
              "File name argument \"file\" specified at the command line position 2 cannot end with a slash.");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3); // message, parse level, check level
}

TEST_F(CArgumentsTest, ValueConversions)
{
    struct Case {
        ziq::CArgType type;
        char const* text;
        // "ok" means parseArgValue returned zero.
        std::string expected;  // "ok" or the message
        // nullptr means the text must be left exactly as it was given.
        char const* rewritten; // the text afterwards, when it changes
        std::function<void(CArgValueUnion const&)> check;
    } cases[] = {
        {ziq::ArgFileName, "a\\b\\c", "ok", "a/b/c", nullptr},
        {ziq::ArgFileName, "a\x1F", "ok", nullptr, nullptr},
        {ziq::ArgFileName, "a\tb",
         "Argument \"n\" specified at the command line position 4 contains unallowed characters.", nullptr, nullptr},
        {ziq::ArgFolderName, "x\x01",
         "Argument \"n\" specified at the command line position 4 contains unallowed characters.", nullptr, nullptr},
        {ziq::ArgFileName, "dir/",
         "File name argument \"n\" specified at the command line position 4 cannot end with a slash.", nullptr,
         nullptr},
        {ziq::ArgFileNameOrEmpty, "\\",
         "File name argument \"n\" specified at the command line position 4 cannot end with a slash.", "/", nullptr},
        {ziq::ArgFileName, "", "File name argument \"n\" specified at the command line position 4 cannot be empty.",
         nullptr, nullptr},
        {ziq::ArgFileNameOrEmpty, "", "ok", nullptr, nullptr},
        {ziq::ArgFolderName, "out", "ok", "out/", nullptr},
        {ziq::ArgFolderName, "a\\", "ok", "a/", nullptr},
        {ziq::ArgFolderName, "", "ok", "", nullptr},
        {ziq::ArgCIdent, "_a1", "ok", nullptr, nullptr},
        {ziq::ArgCIdent, "x", "ok", nullptr, nullptr},
        {ziq::ArgCIdent, "", "Argument \"n\" specified at the command line position 4 contains an empty C identifier.",
         nullptr, nullptr},
        {ziq::ArgCIdent, "1a",
         "C identifier \"1a\" specified in the \"n\" argument at the command line position 4 cannot begin with a "
         "non-alpha character.",
         nullptr, nullptr},
        {ziq::ArgCIdent, "\xE9t\xE9",
         "C identifier \"\xC3\xA9t\xC3\xA9\" specified in the \"n\" argument at the command line position 4 cannot "
         "begin with a non-alpha character.",
         nullptr, nullptr},
        {ziq::ArgCIdent, "a-b",
         "C identifier \"a-b\" specified in the \"n\" argument at the command line position 4 contains unallowed "
         "character(s).",
         nullptr, nullptr},
        {ziq::ArgBool, "TRUE", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_TRUE(v.boolValue); }},
        {ziq::ArgBool, "0", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_FALSE(v.boolValue); }},
        {ziq::ArgBool, "yes",
         "Invalid argument \"n\"'s boolean value \"yes\" specified at the command line position 4.", nullptr, nullptr},
        {ziq::ArgInt, "0x1F", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_EQ(v.intValue, 31); }},
        {ziq::ArgInt, "#1f", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_EQ(v.intValue, 31); }},
        {ziq::ArgInt, "$ff", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_EQ(v.intValue, 255); }},
        {ziq::ArgInt, "-12", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_EQ(v.intValue, -12); }},
        {ziq::ArgInt, "1.5", "Invalid argument \"n\"'s integer value \"1.5\" specified at the command line position 4.",
         nullptr, [](CArgValueUnion const& v) { EXPECT_EQ(v.intValue, 0); }},
        {ziq::ArgInt, "+5", "Invalid argument \"n\"'s integer value \"+5\" specified at the command line position 4.",
         nullptr, nullptr},
        {ziq::ArgDouble, "1,5", "ok", nullptr, [](CArgValueUnion const& v) { EXPECT_DOUBLE_EQ(v.doubleValue, 1.5); }},
        {ziq::ArgDouble, "1.5e2", "ok", nullptr,
         [](CArgValueUnion const& v) { EXPECT_DOUBLE_EQ(v.doubleValue, 150.0); }},
        {ziq::ArgDouble, "1e",
         "Invalid argument \"n\"'s floating point value \"1e\" specified at the command line position 4.", nullptr,
         [](CArgValueUnion const& v) { EXPECT_EQ(v.doubleValue, 0.0); }},
        {ziq::ArgString, "%s%n\\", "ok", nullptr, nullptr},
        {static_cast<ziq::CArgType>(99), "\x01", "ok", nullptr, nullptr},
    };
    // One CArguments serves every case, because parseArgValue only converts the text it is given.
    CArguments args;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.text + "'");
        CString text(c.text);
        // clear() starts each value at zero, so the checks can show that a failed number
        // conversion leaves it at 0.
        CArgValueUnion value;
        value.clear();
        // The name "n" and position 4 are passed in only so that they appear in the messages.
        EXPECT_EQ(outcome(args.parseArgValue(value, text, c.type, CString("n"), 4)), c.expected);
        // Rewrites happen in place on text, and they happen even when the value is then refused,
        // as the "\\" case shows.
        EXPECT_EQ(utf8(text), utf8(CString(c.rewritten ? c.rewritten : c.text)));
        if (c.check)
            c.check(value);
    }
}

TEST_F(CArgumentsTest, WordsWrapAtEightyColumns)
{
    CArguments args;
    Capture capture(args);
    // The column counts printed characters on the current line; a negative value means the last
    // word ended a sentence.
    int column = 0;
    args.printWord("abc", column, false);
    EXPECT_EQ(column, 3);
    args.printWord("end.", column, false);
    // "end." follows "abc" with one space, which reaches column 8; the final period turns that
    // into -8.
    EXPECT_EQ(column, -8); // a sentence ended: two spaces next
    args.printWord(CString(), column, false);
    // An empty word prints nothing and leaves the column unchanged.
    EXPECT_EQ(column, -8);
    args.printWord("x", column, false);
    // After a sentence end the separator is two spaces: 8 + 2 + 1 gives 11.
    EXPECT_EQ(column, 11);
    EXPECT_EQ(capture.text(), "abc end.  x");

    // The cases show that a line may reach column 79 but never 80: at 74, one space plus four
    // characters ends at 79 and fits, while at 75 it would reach 80, so the word moves to a new
    // line.
    struct Case {
        int column;
        int length;
        bool indent;
        std::string printed; // '#' stands for the word
        int after;
    } cases[] = {
        {74, 4, false, " #", 79},   {75, 4, false, "\n#", 4},   {75, 4, true, "\n  #", 6},
        {-73, 4, false, "  #", 79}, {-74, 4, true, "\n  #", 6}, {0, 79, false, "#", 79},
        {0, 80, false, "\n#", 0},   {0, 80, true, "\n  #", 2},  {10, 170, false, "\n#", 10},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.length));
        CArguments one;
        Capture out(one);
        // A word of 'w' repeated length times, swapped in for '#' in the expected text.
        std::string word(static_cast<size_t>(c.length), 'w');
        int col = c.column;
        one.printWord(CString(word.c_str()), col, c.indent);
        std::string expected = c.printed;
        expected.replace(expected.find('#'), 1, word);
        EXPECT_EQ(out.text(), expected);
        EXPECT_EQ(col, c.after);
    }
}

TEST_F(CArgumentsTest, ParagraphsWrapWithIndent)
{
    CArguments args;
    Capture capture(args);
    std::string text;
    // Every seventh word ends a sentence; all the others are followed by two spaces, which must
    // collapse to one.
    for (int i = 0; i < 40; ++i)
        text += (i % 7 == 6 ? "word. " : "word  ");
    // The paragraph is printed with an indent, so every line after the first starts with two
    // spaces.
    args.printParagraph(CString(text.c_str()), true, true);
    std::string out = capture.text();
    ASSERT_GE(out.size(), 2u);
    // A paragraph ends with a blank line.
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    std::istringstream lines(out.substr(0, out.size() - 2));
    std::string line;
    int count = 0;
    std::string joined;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 79u) << line;
        // Only the first line is flush left; every wrapped line starts two spaces in.
        EXPECT_EQ(line.rfind("  ", 0) == 0, count > 0) << line; // later lines two spaces in
        EXPECT_NE(line.back(), ' ');
        // The indent is stripped before joining, so the spacing checks see only the gaps between
        // words.
        joined += (count > 0 ? line.substr(2) : line) + "\n";
        ++count;
    }
    EXPECT_GE(count, 3);
    // A sentence end is kept as two spaces even after the input spacing is rebuilt.
    EXPECT_NE(joined.find("word.  word"), std::string::npos);
    // Double spaces that do not follow a sentence end are reduced to one.
    EXPECT_EQ(joined.find("word   word"), std::string::npos);

    CArguments plain;
    Capture plainOut(plain);
    // Leading, trailing and repeated spaces are dropped, and a final period adds no trailing
    // spaces.
    plain.printParagraph(CString("  a  b. "), false, false);
    // An empty paragraph prints nothing, not even the blank line.
    plain.printParagraph(CString(), false, false);
    EXPECT_EQ(plainOut.text(), "a b.\n\n");
}
