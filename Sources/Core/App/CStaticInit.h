#pragma once
// The order in which a module builds its process-wide objects at load and
// destroys them, in reverse, at unload. Each object is defined in its own
// source file with ZIQ_STATIC_ROW(n) for its place below; the start-up
// marker (CStaticInit) comes last and so goes first at unload.
//
//   1  ziq::FPUState                          rounding guard of the loading thread
//   2  ziq::CConsole::StateSync (and the log file)
//   3  ziq::BenchmarkSlots
//   4  ziq::CMemoryBlockPoolAllocator::Pools  (constant; their release at unload)
//   5  ziq::CSystem::PerfCounter             (constant, nothing to destroy)
//   6  ziq::CString::EmptyString
//   8  ziq::CSystem::AppModuleName
//   9  ziq::CSystem::AppModulePath
//  10  ziq::CSystem::AppVendor
//  11  ziq::CSystem::AppGroup
//  12  ziq::CSystem::AppFormat
//  13  ziq::CSystem::AppName
//  14  ziq::CThreadList::ThreadNamesSync, ThreadNames
//  15  ziq::CBridgeBase registry: the slot mutexes and the sets of live bases
//  17  ziq::CResourceReader::MemoryResList
//  18  ziq::AppDataGlobal
//  19  ziq::AppDataLocal
//  20  ziq::CObject::SharedObject
//  21  ziq::CObject::DefHandlers
//  22  ziq::CObject::Creators
//  23  ziq::CNotifyServer::NotifyServers
//  24  ziq::CNotifyServer::IdSync
//  25  ziq::CApplication::ObjectHandlers
//  26  ziq::CDeferredLoad's lock (resource loads put off to first use)
//  28  ziq::CAudioParamData::EmptyRawData
//  31  ziq::CAudioVizCollector::GlobalVizSlotManagerSync
//  32  ziq::CAudioVizCollector::GlobalVizSlotManager
//  36  ziq::FileDialog
//  37  ziq::CDSPRealFFTKeeper::StateSync, FFTObjects (the pooled transforms)
//  38  ziq::KeyboardHook
//  39  ziq::CWindowSharedData::WinSharedDatasSync, WinSharedDatas
//
// The free numbers are kept for objects still to come. Construction runs
// in ascending order across all source files of a module; objects without
// a place are built after all of these, the marker among them.

// Priorities up to 100 belong to the compiler's runtime.
#define ZIQ_STATIC_ORDER(row) (100 + (row))
#define ZIQ_STATIC_ROW(row) __attribute__((init_priority(ZIQ_STATIC_ORDER(row))))

// The start-up marker: a module's last static object. Building it starts the
// framework (ziq::AppInit); destroying it, the first step of the unload,
// releases the application and then the shared object tree, while the
// class registry and handler tables its objects use are still there. Only
// modules link its definition (the ziq_module library).
class CStaticInit {
public:
    CStaticInit();
    ~CStaticInit();
    CStaticInit(CStaticInit const&) = delete;
    CStaticInit& operator=(CStaticInit const&) = delete;
};
