#pragma once
// The object model's one value type: a boolean, double, integer, text,
// pointer or nothing. Other forms are converted on first demand and kept
// beside the stored one until the next assignment.
#include <cstdint>

#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"

namespace ziq {

class CObject;
class CAttribute;

// Attributes by name; also the argument map of every event.
using CAttributeMap = CMap<CString, CAttribute>;

class CAttribute {
public:
    // Type tags; the valid mark of form t is bit t.
    enum Type : int32_t { Bool = 0, Double = 1, Int = 2, String = 3, Pointer = 4, Undef = 5 };
    static constexpr int TypeCount = 6;

    // Marks kept for the owning object: the attribute waits on the object's
    // pending list, and its handler slot holds the looked-up handler.
    static constexpr uint32_t MarkPending = 32;
    static constexpr uint32_t MarkHandlerResolved = 64;
    static constexpr uint32_t FormMarks = 31;

    using Converter = bool (CAttribute::*)(void* destination) const;
    // [stored type][wanted form]; null where there is nothing to convert.
    static Converter const Converters[TypeCount][TypeCount];

    CAttribute() = default;
    // Copies the value and its valid forms; the object's marks start clear.
    CAttribute(CAttribute const& other);
    ~CAttribute();
    // Copying into a place in a map must keep that place's marks: use
    // assignValues.
    CAttribute& operator=(CAttribute const&) = delete;

    // Takes the value as the copy does and keeps this attribute's pending
    // link, handler slot and their marks.
    void assignValues(CAttribute const& source);

    CAttribute& operator=(int value);
    CAttribute& operator=(double value);
    CAttribute& operator=(void* value);
    CAttribute& operator=(bool value) = delete; // would read as an int
    // Stores text in the narrowest form that gives the same text back:
    // canonical decimal integers as Int, "" as Undef, "true"/"false" as Bool,
    // everything else as String.
    void assignOptimal(CString const& text);
    CAttribute& operator=(CString const& text)
    {
        assignOptimal(text);
        return *this;
    }
    CAttribute& operator=(char const* text);

    bool getBool(bool def) const;
    int getInt(int def) const;
    double getDouble(double def) const;
    void* getPointer(void* def) const;
    // The text form, valid until the next assignment; the shared empty string
    // when there is none.
    CString const& getString() const;
    // The text form into out (def when there is none), without caching.
    void getStringConst(CString& out, CString const& def) const;

    Type getType() const { return type; }
    uint32_t getMarks() const { return marks; }

    // The converters: each writes the wanted form of the stored value to the
    // destination (bool, double, int, CString or void*), false when there is
    // none.
    bool convertBoolToDouble(void* d) const;
    bool convertBoolToInt(void* d) const;
    bool convertBoolToString(void* d) const;
    bool convertBoolToPointer(void* d) const;
    bool convertDoubleToBool(void* d) const;
    bool convertDoubleToInt(void* d) const;
    bool convertDoubleToString(void* d) const;
    bool convertDoubleToPointer(void* d) const;
    bool convertIntToBool(void* d) const;
    bool convertIntToDouble(void* d) const;
    bool convertIntToString(void* d) const;
    bool convertIntToPointer(void* d) const;
    bool convertStringToBool(void* d) const;
    bool convertStringToDouble(void* d) const;
    bool convertStringToInt(void* d) const;
    bool convertStringToPointer(void* d) const;
    bool convertPointerToBool(void* d) const;
    bool convertPointerToDouble(void* d) const;
    bool convertPointerToInt(void* d) const;
    bool convertPointerToString(void* d) const;
    bool convertUndefToBool(void* d) const;
    bool convertUndefToDouble(void* d) const;
    bool convertUndefToInt(void* d) const;
    bool convertUndefToString(void* d) const;
    bool convertUndefToPointer(void* d) const;

    // The text readers behind the String conversions.
    static bool parseInt(CString const& text, int& value);
    static bool parseDouble(CString const& text, double& value);
    // Fixed point with exactly four decimals; false for infinities and NaN.
    static bool formatDouble(double value, CString& out);

private:
    friend class CObject;

    using Handler = long (*)(CObject*, CAttribute&);

    // Drops every cached form, keeping the object's marks.
    void setStored(Type t)
    {
        type = t;
        marks = (marks & ~FormMarks) | (t == Undef ? 0u : 1u << t);
    }
    void releaseText();
    void copyValueFrom(CAttribute const& source);
    bool convert(Type wanted, void* destination) const;

    CAttribute* pendingLink = nullptr;
    Handler handler = nullptr;
    mutable uint32_t marks = 0;
    Type type = Undef;
    mutable bool boolValue = false;
    mutable double doubleValue = 0.0;
    mutable int32_t intValue = 0;
    mutable CString* text = nullptr; // owned
    mutable void* pointerValue = nullptr;
};

} // namespace ziq
