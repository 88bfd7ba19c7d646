# Run by bench/instance-memory.sh inside gdb: what one later instance holds
# after its set-up, by structure. Counts every block the bundle's pools and
# kept lists hand out from the second instance's creation to the first host
# block, less those freed again, and names each by the functions that asked.
import collections
import gdb

live = {}
state = {"opened": 0}

# First match wins: a block is named by the structure it was made for.
STRUCTURES = [
    ("delay rings", "holdRingsFor"),
    ("event-list nodes (parameters, subscribers)", "reserveNodes"),
    ("audio-thread event reserve", "CAudioEventReserve"),
    ("reverb process object", "CModQXReverbDef::createProcessObject"),
    ("sample-block stock (graph, mixes)", "CDSPBlockManager::makeBlock"),
    ("network operators, ring-growth room", "CQXReverbNetwork::reserve"),
    ("preset banks", "CAudioPreset"),
    ("parameters and their storage", "CAudioParam"),
    ("processes, modules, spare modules", "CAudioProcess"),
    ("object tree of the instance", "CObject::"),
    ("wrapper", "CAudioWrapper"),
    ("visualisation", "Viz"),
    ("FFT", "FFT"),
]


def stack(depth=6):
    f = gdb.newest_frame().older()
    names = []
    while f is not None and len(names) < depth:
        names.append((f.name() or "?").split("(")[0].replace("ziq::", ""))
        f = f.older()
    return " | ".join(names)


class Returned(gdb.FinishBreakpoint):
    def __init__(self, size, where):
        super().__init__(gdb.newest_frame(), internal=True)
        self.size, self.where = size, where

    def stop(self):
        live[int(gdb.parse_and_eval("$rax"))] = (self.size, self.where)
        return False

    def out_of_scope(self):
        pass


class Opened(gdb.Breakpoint):
    def stop(self):
        state["opened"] += 1
        return False


class Taken(gdb.Breakpoint):
    def stop(self):
        if state["opened"] >= 2:
            Returned(int(gdb.parse_and_eval("$rdi")), stack())
        return False


class Freed(gdb.Breakpoint):
    def stop(self):
        if state["opened"] >= 2:
            live.pop(int(gdb.parse_and_eval("$rdi")), None)
        return False


class FirstBlock(gdb.Breakpoint):
    def stop(self):
        by = collections.Counter()
        places = collections.Counter()
        for size, where in live.values():
            places[where] += size
            for name, pattern in STRUCTURES:
                if pattern in where:
                    by[name] += size
                    break
            else:
                by["other"] += size
        print("INSTANCE-MEMORY total %.3f MB in %d blocks" % (sum(by.values()) / 1048576, len(live)))
        for name, _ in STRUCTURES + [("other", "")]:
            print("INSTANCE-MEMORY %-44s %7.3f MB" % (name, by[name] / 1048576))
        for where, size in places.most_common(int(gdb.convenience_variable("places") or 0)):
            print("INSTANCE-PLACE %9d %s" % (size, where))
        gdb.execute("kill")
        return False


gdb.execute("set pagination off")
gdb.execute("set breakpoint pending on")
Opened("ziq::CVST3Engine::open")
Taken("ziq::CMemoryBlockPoolAllocator::allocmem")
Taken("ziq::CMemoryBlockPoolAllocator::allocKept")
Freed("ziq::CMemoryBlockPoolAllocator::freemem_inner")
FirstBlock("ziq::CVST3Engine::process")
try:
    gdb.execute("run")
except gdb.error:
    pass
