// libFuzzer target: any bytes handed to the document dumper are refused with
// a message or read; what is read is written as source that parses back to
// the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ziqdoc/DocCompiler.h"
#include "ziqdoc/DocDumper.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    ziqdoc::DocTree tree;
    std::string error;
    if (!ziqdoc::readBinary(data, size, tree, error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    ziqdoc::DocTree back;
    if (!ziqdoc::parseSource(ziqdoc::writeSource(tree), back, error) || !(back == tree))
        std::abort();
    return 0;
}
