// Build-time tool: embeds files as resources.
//
//   ziqembed OUT.cpp TABLE NAME1 FILE1 [NAME2 FILE2 ...]
//
// Writes a C++ source with one byte array per file (a 32-bit little-endian
// byte count, then the file's bytes) and the table TABLE of
// ziq::CResourceReader::CResourceRow rows {data, name, size}, ended by a row
// whose data is null. TABLE may be qualified with namespaces ("a::b::Table").
//
//   ziqembed --symbols OUT.cpp [--sizes OUT.h] SYMBOL1 FILE1 [SYMBOL2 FILE2 ...]
//
// Writes only the byte arrays, each under its own (namespace-qualified)
// name with external linkage, for a table written elsewhere; with --sizes
// also a header with each file's byte count as the constant SYMBOL_size, so
// that the table can carry the sizes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const Usage = "usage: ziqembed OUT.cpp TABLE [NAME FILE]...\n"
                          "       ziqembed --symbols OUT.cpp [--sizes OUT.h] [SYMBOL FILE]...\n"
                          "  writes a C++ source that embeds each FILE: as the resource NAME of the table TABLE, or\n"
                          "  with --symbols as the byte array SYMBOL (and its size in OUT.h)\n"
                          "  --help     this text\n"
                          "  --version  the tool's version\n";

bool readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A C++ string literal holding exactly the name's bytes.
std::string quote(const std::string& text)
{
    std::string out = "\"";
    char escape[8];
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127 && c != '?') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

bool isIdentifier(const std::string& s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (char c : s)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Splits "a::b::name" into its namespaces and the last name.
bool splitQualified(std::string name, std::vector<std::string>& namespaces, std::string& last)
{
    namespaces.clear();
    for (size_t pos; (pos = name.find("::")) != std::string::npos;) {
        namespaces.push_back(name.substr(0, pos));
        name = name.substr(pos + 2);
    }
    for (const auto& part : namespaces)
        if (!isIdentifier(part))
            return false;
    last = name;
    return isIdentifier(last);
}

// The stored form: a 32-bit little-endian byte count, then the bytes.
bool readFramed(const char* file, std::vector<unsigned char>& bytes)
{
    errno = 0;
    if (!readFile(file, bytes)) {
        std::fprintf(stderr, "ziqembed: cannot read '%s': %s\n", file, std::strerror(errno ? errno : EIO));
        return false;
    }
    if (bytes.size() > 0x7FFFFFFFu) {
        std::fprintf(stderr, "ziqembed: '%s' is too large\n", file);
        return false;
    }
    uint32_t n = static_cast<uint32_t>(bytes.size());
    unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    bytes.insert(bytes.begin(), head, head + 4);
    return true;
}

// The bytes as string literals: the compiler reads them about fifteen times
// faster than a list of numbers, in a seventh of the memory (the product's
// 5 MB of resources compiled in 18 s, now 1 s). The literal's closing null
// follows the bytes; the sizes written beside them leave it out.
void writeArray(std::ostringstream& src, const std::string& name, const std::vector<unsigned char>& bytes)
{
    src << "alignas(16) const unsigned char " << name << "[] =";
    char escape[8];
    for (size_t b = 0; b < bytes.size(); ++b) {
        if (b % 64 == 0)
            src << (b ? "\"\n    \"" : "\n    \"");
        unsigned char const c = bytes[b];
        // Three octal digits always: a digit after the escape stays a byte of its own.
        if (c < 32 || c >= 127 || c == '"' || c == '\\' || c == '?') {
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            src << escape;
        } else {
            src << static_cast<char>(c);
        }
    }
    // No bytes: an empty literal still gives the array its one null.
    src << (bytes.empty() ? " \"\";\n" : "\";\n");
}

bool writeOut(const std::string& outPath, const std::string& text)
{
    errno = 0;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "ziqembed: cannot write '%s': %s\n", outPath.c_str(), std::strerror(errno ? errno : EIO));
        std::remove(outPath.c_str());
        return false;
    }
    return true;
}

// argv: "--symbols", OUT, optionally "--sizes" HEADER, then SYMBOL FILE pairs.
int embedSymbols(int argc, char** argv)
{
    std::string sizesPath;
    int first = 2;
    if (argc >= 4 && std::string(argv[2]) == "--sizes") {
        sizesPath = argv[3];
        first = 4;
    }
    if (argc < 2 || (argc - first) % 2 != 0) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::ostringstream src;
    std::ostringstream sizes;
    src << "// Generated by ziqembed; do not edit.\n\n";
    sizes << "// Generated by ziqembed; do not edit.\n#pragma once\n\n";
    for (int i = first; i < argc; i += 2) {
        std::vector<std::string> namespaces;
        std::string name;
        if (!splitQualified(argv[i], namespaces, name)) {
            std::fprintf(stderr, "ziqembed: bad symbol name '%s'\n", argv[i]);
            return 2;
        }
        std::vector<unsigned char> bytes;
        if (!readFramed(argv[i + 1], bytes))
            return 1;
        for (const auto& part : namespaces) {
            src << "namespace " << part << " {\n";
            sizes << "namespace " << part << " {\n";
        }
        src << "extern const unsigned char " << name << "[];\n";
        writeArray(src, name, bytes);
        sizes << "constexpr int " << name << "_size = " << bytes.size() - 4 << ";\n";
        for (size_t k = namespaces.size(); k-- > 0;) {
            src << "} // namespace " << namespaces[k] << "\n";
            sizes << "} // namespace " << namespaces[k] << "\n";
        }
    }
    if (!sizesPath.empty() && !writeOut(sizesPath, sizes.str()))
        return 1;
    return writeOut(argv[1], src.str()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("ziqembed (Quendralux %s)\n", QUENDRALUX_VERSION);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--symbols")
        return embedSymbols(argc - 1, argv + 1);
    if (argc < 3 || (argc - 3) % 2 != 0) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string outPath = argv[1];
    std::string table = argv[2];

    std::vector<std::string> namespaces;
    if (!splitQualified(argv[2], namespaces, table)) {
        std::fprintf(stderr, "ziqembed: bad table name '%s'\n", argv[2]);
        return 2;
    }

    std::ostringstream src;
    src << "// Generated by ziqembed; do not edit.\n#include \"Core/Streams/CResourceReader.h\"\n\nnamespace {\n";
    int count = (argc - 3) / 2;
    std::vector<size_t> sizes;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> bytes;
        if (!readFramed(argv[4 + 2 * i], bytes))
            return 1;
        writeArray(src, "Resource" + std::to_string(i), bytes);
        sizes.push_back(bytes.size() - 4);
    }
    src << "} // namespace\n\n";
    for (const auto& part : namespaces)
        src << "namespace " << part << " {\n";
    src << "extern const ziq::CResourceReader::CResourceRow " << table << "[];\n";
    src << "const ziq::CResourceReader::CResourceRow " << table << "[] = {\n";
    for (int i = 0; i < count; ++i)
        src << "    {Resource" << i << ", " << quote(argv[3 + 2 * i]) << ", " << sizes[i] << "},\n";
    src << "    {nullptr, \"\"},\n};\n";
    for (size_t i = namespaces.size(); i-- > 0;)
        src << "} // namespace " << namespaces[i] << "\n";

    return writeOut(outPath, src.str()) ? 0 : 1;
}
