/*
 * File choosers run for views without blocking the caller. createDialog cleans the request, stores
 * it under a new id in the dialogs map and posts handleEvent to the main loop. handleEvent builds
 * the chooser request, hides the asking window and starts the chooser. The chooser's answer goes
 * to handleResult, which remembers the folder, sends the result event to the view through its
 * notify server, and posts handleClose to drop the record. dialogsSync guards dialogs,
 * nextDialogId and openChoosers, and records are copied out under it.
 */
#include "UI/Windows/CFileDialog.h"

#include <string>
#include <utility>

#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CStaticInit.h"
#include "Core/Basics/CFPUState.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/Threads/CNotifyServer.h"
#include "Platform/CPlatFileChooser.h"
#include "Platform/CPlatMainLoop.h"
#include "Platform/CPlatWindow.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

// createDialog stores every request in this instance.
ZIQ_STATIC_ROW(36) CFileDialog FileDialog;

namespace {

std::string toUTF8(CString const& text)
{
    // The last byte of the converted buffer, its terminator, is left out by the size − 1.
    auto const bytes = text.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(bytes.getData()), size_t(bytes.getSize() - 1));
}

CString fromUTF8(std::string const& text)
{
    CString out;
    out.assignUTF8(reinterpret_cast<unsigned char const*>(text.data()), int(text.size()));
    return out;
}

// The text after the last ".", or empty.
CString extensionOf(CString const& name)
{
    // For example, "song.wav" gives "wav", "a.b.c" gives "c", and "readme" gives an empty string.
    int const dot = name.rfindChar('.');
    return dot < 0 ? CString() : name.substr(dot + 1);
}

// The chooser's filter is named after the types' descriptions.
std::string typeNameOf(CMap<CString, CString> const& fileTypes)
{
    // Distinct, non-empty descriptions are joined with ", " in map order. For example, wav
    // "Audio", aif "Audio" and mid "MIDI" give "Audio, MIDI". A description already found anywhere
    // inside the name is skipped.
    std::string name;
    for (auto it = fileTypes.begin(); it != fileTypes.end(); ++it) {
        std::string const description = toUTF8(it->value);
        if (description.empty() || name.find(description) != std::string::npos)
            continue;
        name += (name.empty() ? "" : ", ") + description;
    }
    return name;
}

// A save's suggested name, offered with the default extension unless it
// ends in an allowed one.
CString suggestedSaveName(CFileDialog::CCreateDialogParams const& request)
{
    // Extensions are compared in lower case. With types wav and aif and default wav, "Take.WAV"
    // stays as it is, "Take" becomes "Take.wav", and "Take.mp3" becomes "Take.mp3.wav".
    CString const extension = extensionOf(request.fileName).tolower();
    if (request.fileName.isEmpty() || request.defaultExtension.isEmpty())
        return request.fileName;
    for (auto it = request.fileTypes.begin(); it != request.fileTypes.end(); ++it)
        if (!extension.isEmpty() && it->key.tolower() == extension)
            return request.fileName;
    return request.fileName + "." + request.defaultExtension;
}

// The window that asked leaves the screen while its chooser runs.
void setAskingWindowHidden(uint64_t handle, bool isHidden)
{
    // A zero handle, or a handle with no top-level window, does nothing.
    if (CPlatWindow* window = handle ? CPlatWindowBackend::get()->findTopLevel(handle) : nullptr)
        window->setHidden(isHidden);
}

// A name without an extension gets the default one.
void completeName(CString& name, CString& extension, CString const& defaultExtension)
{
    // For example, "Take" with default "wav" becomes "Take.wav" with extension "wav"; a name that
    // already has an extension is left alone.
    if (!name.isEmpty() && extension.isEmpty() && !defaultExtension.isEmpty()) {
        extension = defaultExtension;
        name += ".";
        name += extension;
    }
}

} // namespace

// emptyParams is what getParams returns for unknown ids. Its isStored false is what callers test
// for.
long CFileDialog::init(CString const&)
{
    CSyncKeeper keeper(dialogsSync);
    emptyParams.isStored = false;
    return 0;
}

long CFileDialog::createDialog(CObject* view, CCreateDialogParams params, int* dialogId)
{
    if (!view)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CFileDialog_createDialog_NoView No view asks for the file dialog.");
    CFileDialogParams record;
    record.isStored = true;
    record.createParams = std::move(params);
    record.viewName = view->getFullName();
    record.notifyServerId = view->getNotifyServerId();
    auto* asView = dynamic_cast<CView*>(view);
    CWindowRenderer* window = asView ? asView->findWindow() : nullptr;
    // Only a native window that is not embedded gets a handle, so only such a window is hidden
    // while the chooser runs.
    if (window && window->nativeWindow && !window->nativeWindow->isEmbedded())
        record.windowHandle = window->nativeWindow->getHandle();
    CCreateDialogParams& request = record.createParams;

    if (request.mode == ModeSave) {
        // Separator and wildcard characters become spaces; for example, "a/b?" becomes "a b ".
        for (char const* bad : {"|", "\\", "/", "*", "\"", ">", "<", "?"})
            request.fileName.replace(bad, " ");
        // Names come from user text: no control characters, and no leading
        // dot that would hide the file or climb a folder.
        CString clean;
        // Only leading dots and spaces are dropped; for example, " ..take." becomes "take.".
        for (int i = 0; i < request.fileName.getLength(); ++i) {
            auto const c = request.fileName[i];
            if (c < 0x20 || c == 0x7f)
                continue;
            if (clean.isEmpty() && (c == '.' || c == ' '))
                continue;
            clean += int(c);
        }
        request.fileName = clean;
    }
    // Without a default extension, the first file type's key is used, so completeName can still
    // add an extension.
    if (request.defaultExtension.isEmpty() && !request.fileTypes.isEmpty())
        request.defaultExtension = request.fileTypes.begin()->key;

    if (!request.folderItemName.isEmpty()) {
        CAppData::CByteBuffer data;
        // An empty or missing item leaves request.folder as the caller gave it.
        AppDataLocal.getData(request.folderItemName, data, BlockIdData, true);
        if (data.getSize() > 0) {
            // A damaged item would otherwise stop this kind of request for
            // good: the dialog opens at the default folder instead.
            CMemoryReader reader(data);
            CString folder;
            if (long err = reader.readString(folder)) {
                CString message;
                isError(err, message, false);
                CConsole::logLine(CString::EmptyString, "Remembered folder '%s' ignored: %s",
                                  toUTF8(request.folderItemName).c_str(), toUTF8(message.trim()).c_str());
            } else if (!folder.isEmpty()) {
                request.folder = folder;
            }
        }
    }

    int id;
    {
        // The id is taken and the record copied into the map under the lock, so concurrent
        // requests get distinct ids.
        CSyncKeeper keeper(FileDialog.dialogsSync);
        id = FileDialog.nextDialogId++;
        FileDialog.dialogs[id] = record;
    }
    if (dialogId)
        *dialogId = id;
    // createDialog returns before the user answers; the result arrives later as an event to the
    // view.
    FileDialog.postOpen(id);
    return 0;
}

long CFileDialog::handleEvent(int dialogId)
{
    // A record that was closed or never stored is ignored, and success is returned.
    CFileDialogParams const record = getParams(dialogId);
    if (!record.isStored)
        return 0;
    CCreateDialogParams const& request = record.createParams;
    if (request.mode == ModeChoose)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CFileDialog_handleEvent_NotImplemented Choose file dialog not implemented.");
    if (request.mode != ModeOpen && request.mode != ModeSave)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");

    CPlatFileChooser::CRequest chooserRequest;
    chooserRequest.isSave = request.mode == ModeSave;
    for (auto it = request.fileTypes.begin(); it != request.fileTypes.end(); ++it)
        chooserRequest.extensions.push_back(toUTF8(it->key));
    chooserRequest.suggestedName = toUTF8(request.mode == ModeSave ? suggestedSaveName(request) : request.fileName);
    chooserRequest.title = toUTF8(request.title);
    chooserRequest.typeName = typeNameOf(request.fileTypes);
    {
        CSyncKeeper keeper(dialogsSync);
        // openChoosers counts choosers whose answer has not arrived yet; the callback lowers it
        // again.
        ++openChoosers;
    }
    uint64_t const asking = record.windowHandle;
    setAskingWindowHidden(asking, true);
    // The callback captures the id, not the record, because handleResult looks the record up
    // again. The asking window is shown again on every outcome.
    CPlatFileChooser::current().choose(
        chooserRequest, [this, dialogId, asking](CPlatFileChooser::CAnswer const& answer) {
            CFPUState fpuGuard;
            {
                CSyncKeeper keeper(dialogsSync);
                --openChoosers;
            }
            setAskingWindowHidden(asking, false);
            CStructArray<CString, 32> paths;
            // A cancelled, unavailable or failed chooser leaves paths empty. handleResult then
            // sends no event and only closes the record.
            switch (answer.outcome) {
            case CPlatFileChooser::Outcome::Chosen:
                paths.add() = fromUTF8(answer.path);
                break;
            case CPlatFileChooser::Outcome::Cancelled:
                break;
            case CPlatFileChooser::Outcome::Unavailable:
            case CPlatFileChooser::Outcome::Failed:
                CConsole::logLine(CString::EmptyString, "File dialog not shown: %s", answer.message.c_str());
                break;
            }
            handleResult(dialogId, paths);
        });
    return 0;
}

// Several paths mean the first one is the folder and the rest are names. A single path is a full
// file path.
void CFileDialog::handleResult(int dialogId, CStructArray<CString, 32> const& paths)
{
    CFileDialogParams const record = getParams(dialogId);
    if (!record.isStored)
        return;
    CCreateDialogParams const& request = record.createParams;
    if (paths.getItemCount() > 0 && !paths[0].isEmpty()) {
        CString path = paths[0];
        CAttributeMap params(request.resultParams);
        if (paths.getItemCount() == 1) {
            CString name = path;
            // For mode values below 2, the single path is split at its last '/'; for example,
            // "/a/b.wav" gives "/a/" and "b.wav". Without a slash, the folder is empty and the
            // name is the whole path.
            if (uint32_t(request.mode) < 2) {
                int const slash = path.rfindChar('/');
                if (slash < 0) {
                    path.clear();
                } else {
                    name = path.substr(slash + 1);
                    path = path.substr(0, slash + 1);
                }
            }
            CString extension = extensionOf(name);
            completeName(name, extension, request.defaultExtension);
            // A multi-file request gets the count and numbered keys even for a single file.
            if (request.isMultiFile) {
                params[CWindowEventKeys::FileCount] = 1;
                params["filename1"] = name;
                params["extension1"] = extension;
            } else {
                params[CWindowEventKeys::FileName] = name;
                params[CWindowEventKeys::Extension] = extension;
            }
        } else {
            path += "/";
            int count = 0;
            // Empty names are skipped without using up a number, so the keys stay consecutive.
            // Paths "/d", "a.wav", "", "b" with default wav give "a.wav" and "b.wav", FileCount 2
            // and path "/d/".
            for (int i = 1; i < paths.getItemCount(); ++i) {
                if (paths[i].isEmpty())
                    continue;
                CString name = paths[i];
                CString extension = extensionOf(name);
                completeName(name, extension, request.defaultExtension);
                ++count;
                CString const number = CString::itos(count);
                params[CString(CWindowEventKeys::FileName) + number] = name;
                params[CString(CWindowEventKeys::Extension) + number] = extension;
            }
            params[CWindowEventKeys::FileCount] = count;
        }
        params[CWindowEventKeys::Path] = path;

        // The folder is remembered only after a path was chosen. A write error is logged and then
        // dropped.
        if (!request.folderItemName.isEmpty()) {
            CWriteSeqBuffer out(2048);
            logAndDrop(out.writeString(path));
            CAppData::CByteBuffer data;
            out.moveToBuffer(data);
            AppDataLocal.setData(request.folderItemName, data, this, BlockIdData);
        }

        long err = 0;
        {
            // The server is found by the id recorded at creation, and the event is addressed to
            // the view's full name. A server that is no longer listed gets nothing, and no error
            // is raised.
            CSyncKeeper keeper(CNotifyServer::IdSync);
            if (auto* entry = CNotifyServer::NotifyServers.findNode(record.notifyServerId)) {
                if (long sent = entry->value->sendEvent(record.viewName, request.resultEvent, params, true))
                    err = ZIQ_PASS_ERROR(sent);
            }
        }
        logAndDrop(err);
    }
    // The record is closed whether or not a path came back, through a task posted to the main
    // loop.
    postClose(dialogId);
}

void CFileDialog::handleClose(int dialogId)
{
    CSyncKeeper keeper(dialogsSync);
    dialogs.erase(dialogId);
}

// A copy is returned so the caller reads it after the lock is released.
CFileDialog::CFileDialogParams CFileDialog::getParams(int dialogId)
{
    CSyncKeeper keeper(dialogsSync);
    auto* entry = dialogs.findNode(dialogId);
    return entry ? entry->value : emptyParams;
}

int CFileDialog::getDialogCount()
{
    CSyncKeeper keeper(dialogsSync);
    return dialogs.getItemCount();
}

int CFileDialog::getOpenChooserCount()
{
    CSyncKeeper keeper(dialogsSync);
    return openChoosers;
}

void CFileDialog::postOpen(int dialogId)
{
    // Errors from the posted handleEvent have nowhere to go but the log.
    CPlatMainLoop::instance().post([this, dialogId] {
        CFPUState fpuGuard;
        if (long err = handleEvent(dialogId))
            logAndDrop(ZIQ_PASS_ERROR(err));
    });
}

void CFileDialog::postClose(int dialogId)
{
    CPlatMainLoop::instance().post([this, dialogId] {
        CFPUState fpuGuard;
        handleClose(dialogId);
    });
}

} // namespace ziq
