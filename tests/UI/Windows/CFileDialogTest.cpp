// The file-dialog service with the scripted chooser (and once with the
// desktop chooser and stand-in programs): the result maps, the passes of
// the main loop each step runs on, the ids, and the remembered folder in the
// local application data.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "Core/AppDataTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Platform/CPlatFileChooser.h"
#include "Support/StandInPrograms.h"
#include "UI/Windows/CFileDialog.h"

using namespace ziq;
using namespace ziqtest;
using namespace std::string_literals;

namespace {

using Params = CFileDialog::CCreateDialogParams;
using Answer = CPlatFileChooser::CAnswer;

// Every result map the listener received, in order.
std::vector<CAttributeMap>& results()
{
    // The tests and every listener instance share this list; the fixture and choose clear it, so
    // each check sees only its own results.
    static std::vector<CAttributeMap> got;
    return got;
}

// Receives the view's result event, relayed under the name "result" in SetUp, and stores a copy of
// each map.
class CResultListener : public CObject {
public:
    static constexpr char const* Tag = "test:file-result-listener";
    static CObject* create() { return new CResultListener; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        h.regEvent("result", &_onResult);
    }
    static long _onResult(CObject*, CAttributeMap& m)
    {
        results().push_back(m);
        return 0;
    }
};

// The entries the service and the caller wrote, as "key=value" in key order.
std::string entries(CAttributeMap const& map)
{
    // Skips sender, event-name and any key starting with "listener", since these come with the
    // relayed event rather than from the service or the request; the text then compares only the
    // result keys.
    std::string text;
    for (auto it = map.begin(); it != map.end(); ++it) {
        std::string const key = toUTF8(it->key);
        if (key == "sender" || key == "event-name" || key.rfind("listener", 0) == 0)
            continue;
        text += (text.empty() ? "" : " ") + key + "=" + toUTF8(it->value.getString());
    }
    return text;
}

Params request(int32_t mode, std::string const& name = "", std::vector<std::string> types = {},
               std::string const& defaultExtension = "", bool isMultiFile = false)
{
    // Each type is described as "Files", which is why the desktop chooser's filter reads "Files |
    // *.cpf"; the result event matches the one the listener follows.
    Params p;
    p.mode = mode;
    p.fileName = fromUTF8(name);
    for (auto const& type : types)
        p.fileTypes[CString(type.c_str())] = CString("Files");
    p.defaultExtension = CString(defaultExtension.c_str());
    p.isMultiFile = isMultiFile;
    p.resultEvent = "file-chosen";
    return p;
}

// Puts a view and a listener under a loop owner on the manual clock. The service's posted steps
// then run only when a test drains or pumps the main loop, and the scripted chooser records each
// request but answers only when told.
class CFileDialogTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        ensureClass(CResultListener::Tag, &CResultListener::create, &CResultListener::registerHandlers);
        useManualLoopClock();
        drainLoop();
        tree.attach(AppDataLocal);
        // The scripted backend stands in for every test except the desktop one, which detaches it
        // and attaches it again.
        CPlatFileChooser::attachBackend(&chooser);
        root = makeRoot();
        ui = build(root, "ui", CLoopOwner::Tag);
        view = build(ui, "view");
        listener = build(ui, "listener", CResultListener::Tag);
        listener->listenObject("ui.view", "file-chosen", "result");
        results().clear();
        calls().clear();
        // The service is global, so the count from before the test is kept and TearDown checks
        // that every dialog made here is gone.
        startCount = FileDialog.getDialogCount();
    }

    void TearDown() override
    {
        // Answering each waiting request with a cancel, then draining, removes any request a test
        // left open; the loop ends when the chooser has nothing left to answer.
        do
            drainLoop();
        while (chooser.answerNext(Answer{}));
        EXPECT_EQ(FileDialog.getDialogCount(), startCount);
        EXPECT_EQ(FileDialog.getOpenChooserCount(), 0);
        CPlatFileChooser::attachBackend(nullptr);
        TreeFixture::TearDown();
        AppDataLocal.assignBaseFolder();
    }

    int create(Params const& p)
    {
        // The id stays −1 when createDialog gives none, and the expectation reports the failed
        // call.
        int id = -1;
        EXPECT_EQ(CFileDialog::createDialog(view, p, &id), 0);
        return id;
    }

    // The request through the chooser answering `path`; the result's entries.
    std::string choose(Params const& p, std::string const& path)
    {
        results().clear();
        chooser.scriptPath(path);
        create(p);
        drainLoop();
        return results().size() == 1 ? entries(results()[0]) : "results: " + std::to_string(results().size());
    }

    std::string storedFolder(char const* item)
    {
        // Reads the item's data block and decodes it as one stored string; a failed read fails the
        // expectation.
        CAppData::CByteBuffer data;
        AppDataLocal.getData(item, data, BlockIdData, true);
        CMemoryReader reader(data);
        CString text;
        EXPECT_EQ(reader.readString(text), 0);
        return toUTF8(text);
    }

    AppDataTree tree;
    CPlatScriptedFileChooser chooser;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CObject* view = nullptr;
    CObject* listener = nullptr;
    int startCount = 0;
};

} // namespace

TEST_F(CFileDialogTest, ResultMaps)
{
    std::string const clef = "\xF0\x9D\x84\x9E"; // U+1D11E
    struct Case {
        Params params;
        std::string path;
        std::string offered;
        std::vector<std::string> extensions;
        std::string result;
    } const cases[] = {
        {request(CFileDialog::ModeSave, "A/B:C?D|E", {"cpf"}),
         "/u/presets/Warm",
         "A B:C D E.cpf",
         {"cpf"},
         "extension=cpf filename=Warm.cpf path=/u/presets/"},
        {request(CFileDialog::ModeSave, "a\\b*c\"d>e<f", {}),
         "/x/n",
         "a b c d e f",
         {},
         "extension= filename=n path=/x/"},
        {request(CFileDialog::ModeOpen, "A/B:C?D|E"),
         "/x/a.b.cpf",
         "A/B:C?D|E",
         {},
         "extension=cpf filename=a.b.cpf path=/x/"},
        {request(CFileDialog::ModeOpen, "", {}, "csv"),
         "/x.y/name",
         "",
         {},
         "extension=csv filename=name.csv path=/x.y/"},
        {request(CFileDialog::ModeOpen, "", {"cpf"}),
         "/x/name.",
         "",
         {"cpf"},
         "extension=cpf filename=name..cpf path=/x/"},
        {request(CFileDialog::ModeOpen), "/x/name", "", {}, "extension= filename=name path=/x/"},
        // The smallest type is the default extension; the types go in key order.
        {request(CFileDialog::ModeOpen, "", {"cpf", "cbf"}),
         "/x/n",
         "",
         {"cbf", "cpf"},
         "extension=cbf filename=n.cbf path=/x/"},
        {request(CFileDialog::ModeOpen, "", {"cpf"}, "txt"),
         "/x/n",
         "",
         {"cpf"},
         "extension=txt filename=n.txt path=/x/"},
        {request(CFileDialog::ModeOpen, "", {"csv"}, "", true),
         "/x/a",
         "",
         {"csv"},
         "extension1=csv filecount=1 filename1=a.csv path=/x/"},
        // Text beyond 8 bits both ways, as UTF-8 at the system boundary.
        {request(CFileDialog::ModeSave, "\xC3\xA9" + clef + "?", {"cpf"}),
         "/u/d\xC3\xA9/" + clef + ".cpf",
         "\xC3\xA9" + clef + " .cpf",
         {"cpf"},
         "extension=cpf filename=" + clef + ".cpf path=/u/d\xC3\xA9/"},
    };
    // Each case must make exactly one chooser request, whose offered name, extensions and save
    // flag are then checked.
    size_t asked = chooser.getRequests().size();
    for (auto const& c : cases) {
        EXPECT_EQ(choose(c.params, c.path), c.result) << c.path;
        ASSERT_EQ(chooser.getRequests().size(), ++asked);
        auto const& r = chooser.getRequests().back();
        EXPECT_EQ(r.suggestedName, c.offered) << c.path;
        EXPECT_EQ(r.extensions, c.extensions) << c.path;
        EXPECT_EQ(r.isSave, c.params.mode == CFileDialog::ModeSave);
    }
    // The wide characters arrive as they were, not as their bytes.
    choose(cases[9].params, cases[9].path);
    // Run again to read the raw map: the strings compare as wide text, and sender and event-name
    // carry the view path and the request's event.
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(results()[0]["filename"].getString(), fromUTF8(clef + ".cpf"));
    EXPECT_EQ(results()[0]["path"].getString(), fromUTF8("/u/d\xC3\xA9/"));
    EXPECT_EQ(toUTF8(results()[0]["sender"].getString()), "ui.view");
    EXPECT_EQ(toUTF8(results()[0]["event-name"].getString()), "file-chosen");
}

TEST_F(CFileDialogTest, ListsAndPathsWithoutSlashGivenDirectly)
{
    // Here the result arrives through handleResult with a path list. A single entry without a
    // slash is the name, with an empty path. With several entries, the first is the folder and
    // gains a trailing slash, empty entries are dropped, names are numbered even for a single-file
    // request, and a name without an extension gets the default one.
    struct Case {
        Params params;
        std::vector<std::string> paths;
        std::string result;
    } const cases[] = {
        {request(CFileDialog::ModeOpen), {"name"}, "extension= filename=name path="},
        {request(CFileDialog::ModeOpen, "", {}, "csv"),
         {"/x", "a.csv", "", "b"},
         "extension1=csv extension2=csv filecount=2 filename1=a.csv filename2=b.csv path=/x/"},
        {request(CFileDialog::ModeOpen, "", {}, "csv", true),
         {"/x", "", "c.d/e"},
         "extension1=d/e filecount=1 filename1=c.d/e path=/x/"}, // names are not split
        {request(CFileDialog::ModeOpen), {"/x", ""}, "filecount=0 path=/x/"},
    };
    for (auto const& c : cases) {
        results().clear();
        int const id = create(c.params);
        drainLoop(); // the chooser waits for an answer that never comes
        CStructArray<CString, 32> paths;
        for (auto const& p : c.paths)
            paths.add() = CString(p.c_str());
        FileDialog.handleResult(id, paths);
        drainLoop();
        ASSERT_EQ(results().size(), 1u) << c.result;
        EXPECT_EQ(entries(results()[0]), c.result);
        // Delivering the result removes the request.
        EXPECT_FALSE(FileDialog.getParams(id).isStored);
        // The late answer finds no request.
        ASSERT_TRUE(chooser.answerNext({CPlatFileChooser::Outcome::Chosen, "/late/x", ""}));
        drainLoop();
        EXPECT_EQ(results().size(), 1u);
    }
}

TEST_F(CFileDialogTest, ResultParamsAreOverriddenOnlyOnTheServicesKeys)
{
    // With a single file the service writes path, filename and extension, and filecount keeps its
    // 9. With several files it writes path, filecount and filename1, and filename and extension
    // keep the values given. Keys the service does not write keep their value and type.
    for (bool multi : {false, true}) {
        Params p = request(CFileDialog::ModeOpen, "", {"cpf"}, "", multi);
        p.resultParams["path"] = "old";
        p.resultParams["filename"] = "old";
        p.resultParams["extension"] = 5;
        p.resultParams["filecount"] = 9;
        p.resultParams["slot"] = 7;
        p.resultParams["ratio"] = 0.5;
        choose(p, "/x/a");
        ASSERT_EQ(results().size(), 1u);
        CAttributeMap& r = results()[0];
        EXPECT_EQ(toUTF8(r["path"].getString()), "/x/");
        EXPECT_EQ(r["slot"].getType(), CAttribute::Int);
        EXPECT_EQ(r["slot"].getInt(0), 7);
        EXPECT_EQ(r["ratio"].getType(), CAttribute::Double);
        if (multi) {
            EXPECT_EQ(toUTF8(r["filename"].getString()), "old");
            EXPECT_EQ(r["extension"].getInt(0), 5);
            EXPECT_EQ(r["filecount"].getInt(0), 1);
            EXPECT_EQ(toUTF8(r["filename1"].getString()), "a.cpf");
        } else {
            EXPECT_EQ(toUTF8(r["filename"].getString()), "a.cpf");
            EXPECT_EQ(toUTF8(r["extension"].getString()), "cpf");
            EXPECT_EQ(r["filecount"].getInt(0), 9);
            EXPECT_EQ(r.findNode("filename1"), nullptr);
        }
    }
}

TEST_F(CFileDialogTest, EachStepRunsOnALaterPassAndIdsAreNeverReused)
{
    size_t const asked = chooser.getRequests().size();
    Params p = request(CFileDialog::ModeOpen);
    p.folderItemName = "test-folder";
    // Ids follow one another, and createDialog only posts the work without showing anything.
    int const first = create(p);
    int const second = create(p);
    int const third = create(p);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    EXPECT_EQ(FileDialog.getDialogCount(), startCount + 3);
    EXPECT_EQ(chooser.getRequests().size(), asked); // nothing shown inside createDialog

    // One pump shows all three choosers.
    mainLoop().pump();
    EXPECT_EQ(chooser.getRequests().size(), asked + 3);
    EXPECT_EQ(FileDialog.getOpenChooserCount(), 3);

    // A cancel: no result, no folder written; a choice: the result comes
    // on the pass after the answer, and each request goes on the next one.
    ASSERT_TRUE(chooser.answerNext(Answer{}));
    ASSERT_TRUE(chooser.answerNext({CPlatFileChooser::Outcome::Chosen, "/b/x", ""}));
    mainLoop().pump(); // the answers: results queued, removals posted
    // Only the third chooser is still open, and both answered requests remain stored; the next
    // pass removes them and delivers the chosen one's result.
    EXPECT_EQ(FileDialog.getOpenChooserCount(), 1);
    EXPECT_TRUE(results().empty());
    EXPECT_TRUE(FileDialog.getParams(first).isStored);
    EXPECT_TRUE(FileDialog.getParams(second).isStored);
    mainLoop().pump();
    EXPECT_FALSE(FileDialog.getParams(first).isStored);
    EXPECT_FALSE(FileDialog.getParams(second).isStored);
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(entries(results()[0]), "extension= filename=x path=/b/");
    // The folder of the chosen path is written under folderItemName; the cancel wrote nothing.
    EXPECT_EQ(storedFolder("test-folder"), "/b/");

    ASSERT_TRUE(chooser.answerNext(Answer{}));
    drainLoop();
    // A later cancel leaves the remembered folder as it was.
    EXPECT_EQ(storedFolder("test-folder"), "/b/");
    EXPECT_EQ(FileDialog.getDialogCount(), startCount);
    // Ids keep counting after every request is gone, so the next one is third + 1.
    EXPECT_EQ(create(request(CFileDialog::ModeOpen)), third + 1);
}

TEST_F(CFileDialogTest, UnknownIdsAndBadModes)
{
    // An id 1000 past a live one names no request: handleEvent answers 0, and handleResult and
    // handleClose on it give no result and no change in count. The real request is cancelled so
    // the count can return to the start.
    int const unknown = create(request(CFileDialog::ModeOpen)) + 1000;
    chooser.scriptCancel();
    drainLoop();
    EXPECT_EQ(FileDialog.handleEvent(unknown), 0);
    CStructArray<CString, 32> paths;
    paths.add() = "/x/a";
    FileDialog.handleResult(unknown, paths);
    FileDialog.handleClose(unknown);
    drainLoop();
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(FileDialog.getDialogCount(), startCount);

    size_t const asked = chooser.getRequests().size();
    struct Case {
        int32_t mode;
        std::string message;
    } const cases[] = {
        {CFileDialog::ModeChoose, "Choose file dialog not implemented."},
        {7, "Invalid file dialog mode."},
        {-1, "Invalid file dialog mode."},
    };
    // ModeChoose and out-of-range modes log their message on the posted step, ask the chooser
    // nothing and leave the request stored; handleClose then removes it so the count check in
    // TearDown holds.
    for (auto const& c : cases) {
        tree.log.lines.clear();
        int const id = create(request(c.mode));
        drainLoop();
        ASSERT_FALSE(tree.log.lines.empty());
        EXPECT_EQ(tree.log.lines[0], c.message);
        // The request stays, unanswered.
        EXPECT_TRUE(FileDialog.getParams(id).isStored);
        FileDialog.handleClose(id);
    }
    EXPECT_EQ(chooser.getRequests().size(), asked);

    // Without a view, createDialog fails at once with its own message.
    long const err = CFileDialog::createDialog(nullptr, request(CFileDialog::ModeOpen));
    ASSERT_NE(err, 0);
    EXPECT_EQ(takeLines(err)[0], "No view asks for the file dialog.");
}

TEST_F(CFileDialogTest, AClosedEditorGetsNothingButTheFolderIsWritten)
{
    Params p = request(CFileDialog::ModeSave, "n", {"cpf"});
    p.folderItemName = "test-folder";
    create(p);
    drainLoop();
    // The editor's tree is destroyed while its chooser is still open.
    destroyTree(root);
    roots.clear();
    ASSERT_TRUE(chooser.answerNext({CPlatFileChooser::Outcome::Chosen, "/gone/n.cpf", ""}));
    drainLoop();
    // No result reaches the destroyed view, yet the chosen folder is still remembered.
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(storedFolder("test-folder"), "/gone/");
}

TEST_F(CFileDialogTest, TheRememberedFolderRoundTripsAndDamageIsPassedOver)
{
    std::string const folder = "/u/d\xC3\xA9/\xF0\x9D\x84\x9E/";
    Params p = request(CFileDialog::ModeOpen, "", {"cpf"});
    p.folderItemName = "test-folder";
    // A folder with characters beyond 8 bits round-trips: it is stored from the chosen path and
    // read back into the next request as wide text equal to the original.
    EXPECT_EQ(choose(p, folder + "x.cpf"), "extension=cpf filename=x.cpf path=" + folder);
    EXPECT_EQ(storedFolder("test-folder"), folder);
    int id = create(p);
    EXPECT_EQ(FileDialog.getParams(id).createParams.folder, fromUTF8(folder));
    EXPECT_TRUE(FileDialog.getParams(id).createParams.folder.isWide());
    drainLoop();
    chooser.answerNext(Answer{});
    drainLoop();

    // Items that name no folder keep the default; a damaged one is logged
    // and the chooser still opens.
    struct Case {
        std::string payload;
        bool logged;
    } const cases[] = {
        {""s, false},                        // an empty item
        {"\0\0\0\0"s, false},                // an empty folder text
        {"\x40\x42\x0F\x00"s + "ab", true},  // a length far beyond the bytes
        {"\x02\x00\x00\x00\xC3\x28"s, true}, // not UTF-8
        {"\x01\x00"s, true},                 // a cut count
    };
    for (auto const& c : cases) {
        // Each payload is written raw over the item. The next request keeps the default folder
        // ".", logs only in the cases marked, and still opens its chooser once.
        ASSERT_TRUE(AppDataLocal.setData("test-folder", bytesOf(c.payload), nullptr, BlockIdData));
        tree.log.lines.clear();
        size_t const asked = chooser.getRequests().size();
        id = create(p);
        EXPECT_EQ(FileDialog.getParams(id).createParams.folder, ".") << c.payload.size();
        bool logged = false;
        for (auto const& line : tree.log.lines)
            logged = logged || line.find("Remembered folder 'test-folder' ignored: ") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.payload.size();
        drainLoop();
        EXPECT_EQ(chooser.getRequests().size(), asked + 1);
        chooser.answerNext(Answer{});
        drainLoop();
    }
}

// What the chooser is asked: the caller's title, the filter named after the
// types' descriptions, and a save's name offered with the default extension
// unless it has an allowed one already.
TEST_F(CFileDialogTest, TheChooserGetsTheTitleTheTypeAndANameWithItsExtension)
{
    struct Case {
        int32_t mode;
        std::string name;
        std::vector<std::string> types;
        std::string offered;
    } const cases[] = {
        {CFileDialog::ModeSave, "Quendralux_Space88", {"cbf"}, "Quendralux_Space88.cbf"},
        {CFileDialog::ModeSave, "Warm.CPF", {"cpf"}, "Warm.CPF"},
        {CFileDialog::ModeSave, "Hall 2.5", {"cpf"}, "Hall 2.5.cpf"},
        {CFileDialog::ModeSave, "Mix.cpf", {"cbf", "cpf"}, "Mix.cpf"},
        {CFileDialog::ModeSave, "", {"cpf"}, ""},
        {CFileDialog::ModeOpen, "Warm", {"cpf"}, "Warm"},
    };
    // A save name keeps its extension when it matches an allowed type regardless of case
    // ("Warm.CPF", and "Mix.cpf" against the second type). Any other ending, such as ".5" in "Hall
    // 2.5", gets the first type appended. An empty name stays empty, and an open offers the name
    // as given.
    for (auto const& c : cases) {
        Params p = request(c.mode, c.name, c.types);
        p.title = "Save bank";
        if (c.types.size() > 1)
            p.fileTypes[CString("cpf")] = CString("Compressed preset files");
        // Written after the optional second type so the first type carries the bank description;
        // the descriptions join with ", " in key order, cbf before cpf.
        p.fileTypes[CString(c.types[0].c_str())] = CString("Compressed bank files");
        create(p);
        drainLoop();
        ASSERT_FALSE(chooser.getRequests().empty());
        CPlatFileChooser::CRequest const& asked = chooser.getRequests().back();
        EXPECT_EQ(asked.suggestedName, c.offered) << c.name;
        EXPECT_EQ(asked.title, "Save bank");
        EXPECT_EQ(asked.typeName,
                  c.types.size() > 1 ? "Compressed bank files, Compressed preset files" : "Compressed bank files")
            << c.name;
        chooser.answerNext(Answer{});
        drainLoop();
    }
}

TEST_F(CFileDialogTest, TheDesktopChooserAnswersWithoutBlockingOrLogsItsAbsence)
{
    CPlatFileChooser::attachBackend(nullptr);
    StandInPrograms bin;
    // Advances the manual clock by the poll interval and pumps so the chooser polls its child
    // process, sleeping briefly in real time between passes for up to 20 real seconds. It returns
    // whether the request was removed.
    auto runUntilRemoved = [](int id) {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (FileDialog.getParams(id).isStored && std::chrono::steady_clock::now() < until) {
            mainLoop().advanceTime(CPlatDesktopFileChooser::PollInterval);
            mainLoop().pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        drainLoop();
        return !FileDialog.getParams(id).isStored;
    };

    int id = create(request(CFileDialog::ModeSave, "Warm", {"cpf"}));
    ASSERT_TRUE(runUntilRemoved(id));
    EXPECT_TRUE(results().empty());
    ASSERT_FALSE(tree.log.lines.empty());
    EXPECT_NE(tree.log.lines.back().find("File dialog not shown: no file chooser is installed (zenity or kdialog)"),
              std::string::npos);

    bin.add("zenity", "/u/presets/Warm.cpf\n", 0, 1);
    id = create(request(CFileDialog::ModeSave, "Warm", {"cpf"}));
    drainLoop();
    EXPECT_EQ(FileDialog.getOpenChooserCount(), 1); // shown, and the loop goes on
    ASSERT_TRUE(runUntilRemoved(id));
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(entries(results()[0]), "extension=cpf filename=Warm.cpf path=/u/presets/");
    EXPECT_EQ(bin.args("zenity"), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                            "--filename=Warm.cpf", "--file-filter=Files | *.cpf"}));
    // The scripted backend is put back for the cancelling loop in TearDown.
    CPlatFileChooser::attachBackend(&chooser);
}
