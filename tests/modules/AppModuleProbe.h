#pragma once
// The entry points through which the start-up tests look into a framework
// module they have loaded: the module has statics of its own, so its state
// can only be read from inside. The test program finds them with dlsym.
//
// The module's log goes to the file named by the environment variable
// ZIQ_APP_TEST_LOG when the module is loaded, its start-up and unload lines
// included.

extern "C" {

// 1 while the module's application exists.
int ziqAppHasApplication();
// A new root object (CApplication::initRootObject with no document): its
// slot, its server id and its object id; -1 on failure, whose error lines
// go to the log.
int ziqAppNewRoot(int* serverId, int* objectId);
void ziqAppReleaseRoot(int slot);
// "object-handlers", "creators", "resources", "notify-servers",
// "shared-root-id" (-2 without a shared tree), "probe-level" (-1 without).
int ziqAppCount(char const* what);
// "module-name", "module-path", "title-prefix", "table-tags" (the class
// table's tags in table order, blank-separated), "bundle-id".
char const* ziqAppText(char const* what);
// Size of the registered resource of exactly that name and its bytes; -1
// when there is none.
int ziqAppResource(char const* name, unsigned char const** data);
int ziqAppOpenConsole();
// ziq::AppDeinit, ahead of the unload.
void ziqAppDeinit();
}
