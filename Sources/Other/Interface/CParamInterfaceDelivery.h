#pragma once
// When the audio side's messages reach an editor owned by the sending
// thread. An editor's handlers never run while the audio side holds its
// locks or walks its listeners or its history: answers to a request wait
// until the request has left the audio side, and messages raised inside a
// walk outside any request go through the editor's event bridge. Only a
// plain send, outside both, is delivered at once.
#include <utility>
#include <vector>

namespace ziq {

class CParamInterfaceBaseConnector;

class CParamInterfaceDelivery {
public:
    enum Mode {
        Direct, // run the editor's queue before the send returns
        Hold,   // run it once the outermost request of this thread is done
        Post,   // hand it to the editor's event bridge
    };

    // Brackets a request from an editor while the audio side runs it.
    class CRequestScope {
    public:
        CRequestScope();
        ~CRequestScope();
        CRequestScope(CRequestScope const&) = delete;
        CRequestScope& operator=(CRequestScope const&) = delete;
    };

    // Brackets a walk of the audio side's listeners or history.
    class CWalkScope {
    public:
        CWalkScope();
        ~CWalkScope();
        CWalkScope(CWalkScope const&) = delete;
        CWalkScope& operator=(CWalkScope const&) = delete;
    };

    // How a message for an editor owned by the calling thread goes.
    static Mode getMode();
    // Whether a request of this thread is on the audio side now.
    static bool isInRequest();

    // Notes a client of that connector whose queue waits for the end of the
    // request (once per client).
    static void hold(CParamInterfaceBaseConnector* connector, int clientId);
    // Runs every held queue of this thread, including those held while it
    // runs; nothing inside a request.
    static void runHeld();
    // A connector going away drops what this thread holds for it.
    static void forget(CParamInterfaceBaseConnector* connector);

private:
    struct CThreadState {
        int requestDepth = 0;
        int walkDepth = 0;
        std::vector<std::pair<CParamInterfaceBaseConnector*, int>> held;
    };
    static CThreadState& state();
};

} // namespace ziq
