#pragma once
// Base of self-contained binary records (image sets, fonts, palettes,
// brushes, spectra): the subclass reads and writes its own format, the base
// supplies the ways to load and store it.
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CDataSet : public CCheckedObject {
public:
    using ByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

    virtual ~CDataSet();

    // The set's four-character code; its bytes in memory spell the code.
    virtual int getDataSetId() const = 0;
    virtual long loadSetFromStream(CInputStream* stream) = 0;
    virtual long storeSetToStream(COutputStream* stream) = 0;

    // From the embedded resource of that name, else from the file.
    long loadSet(const CString& name);
    // From the buffer's bytes; the buffer must outlive pointers the set
    // keeps into it.
    long loadSet(const ByteBuffer& buffer);
    // Replaces the file: the set is written to a temporary file beside it
    // that takes the file's place only when everything was written, so a
    // failure leaves the old file as it was.
    long storeSet(const CString& name);
    // Replaces the buffer's contents; a failure leaves them untouched.
    long storeSet(ByteBuffer& buffer);
};

} // namespace ziq
