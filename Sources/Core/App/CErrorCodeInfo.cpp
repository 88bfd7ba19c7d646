/*
 * Builds, reads and drops error records whose addresses serve as error codes. createErrorCode
 * makes a record or extends one; isError and logAndDrop turn it into text or log lines and then
 * free it. A code must not be used after one of them.
 */
#include "Core/App/CErrorCodeInfo.h"

#include <cstdio>

#include "Core/App/CConsole.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

void* CErrorCodeInfo::operator new(std::size_t size)
{
    return CMemoryBlockPoolAllocator::allocmem(size);
}

void CErrorCodeInfo::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

CString CErrorCodeInfo::getLines() const
{
    CString text;
    for (int i = 0; i < lines.getItemCount(); ++i) {
        text.append(lines[i]);
        text += '\n';
    }
    return text;
}

void CErrorCodeInfo::printLines() const
{
    std::fputc('\n', stdout);
    for (int i = 0; i < lines.getItemCount(); ++i) {
        auto utf8 = lines[i].convertToUTF8();
        // The buffer ends with its 0 byte; the text stops at the first one.
        std::fputs(reinterpret_cast<char const*>(utf8.getData()), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void CErrorCodeInfo::echoLines() const
{
    for (int i = 0; i < lines.getItemCount(); ++i) {
        CString narrow = lines[i].convertToASCII();
        // The log keeps at most LineBufferSize - 1 bytes, so a longer line is cut here before
        // writeToLog sees it.
        char buffer[CConsole::LineBufferSize];
        std::snprintf(buffer, sizeof buffer, "%s", narrow.c_str());
        CConsole::writeToLog(buffer);
    }
}

bool logAndDrop(long code)
{
    if (!code)
        return false;
    CErrorCodeInfo::fromCode(code)->echoLines();
    CErrorCodeInfo::release(code);
    return true;
}

long createErrorCode(long previous, CString const& sourcePath, int line, CString const& context, CString const& message,
                     CString const& arg1, CString const& arg2, CString const& arg3, CString const& arg4,
                     CString const& arg5)
{
    CErrorCodeInfo* info = previous ? CErrorCodeInfo::fromCode(previous) : new CErrorCodeInfo;

    if (message.isEmpty()) {
        if (info->lines.getItemCount() == 0)
            info->lines.add();
    } else {
        CString text;
        // Only a leading '@' followed by a blank is stripped; "@ident" with no blank is kept
        // whole.
        int blank = message[0] == '@' ? message.findChar(' ', 0) : -1;
        if (blank >= 0)
            text = message.substr(blank + 1, -1);
        else
            text = message;
        CArray<CString const*, 32> args;
        args.add(&arg1);
        args.add(&arg2);
        args.add(&arg3);
        args.add(&arg4);
        args.add(&arg5);
        // Each "%1".."%5" takes the matching argument; any that are not given are the empty
        // string.
        info->lines.add(text.substArgs(args));
    }

    CString& chain = info->lines.add();
    chain = sourcePath;
    chain.append("( ");
    chain.append(CString::itos(line, 0, 10));
    if (context.isEmpty()) {
        chain.append(" )");
    } else {
        chain.append(" ) // ");
        chain.append(context);
    }
    // The record's address is the code; the caller now owns it until one report consumes it.
    return reinterpret_cast<long>(info);
}

bool isError(long code)
{
    if (code == 0)
        return false;
    // The record is freed here, so the caller's code no longer refers to anything.
    CErrorCodeInfo::release(code);
    return true;
}

bool isError(long code, CString& text, bool allLines)
{
    text = CString::EmptyString;
    if (code == 0)
        return false;
    CErrorCodeInfo* info = CErrorCodeInfo::fromCode(code);
    if (allLines) {
        text = info->getLines();
    } else if (info->lines.getItemCount() > 0) {
        text.append(info->lines[0]);
        text += '\n';
    }
    CErrorCodeInfo::release(code);
    return true;
}

CString const& getFullName()
{
    return CString::EmptyString;
}

} // namespace ziq
