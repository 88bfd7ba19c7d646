#pragma once
// Definition objects for the parameter and process definition tests: made by
// class tag under a plain root, given attributes and "content" children,
// initialised the way a loaded document initialises them.
#include <string>
#include <utility>
#include <vector>

#include "../Core/ObjectTestSupport.h"

namespace ziqtest {

using Attrs = std::vector<std::pair<std::string, std::string>>;

class DefinitionFixture : public TreeFixture {
protected:
    // Classes to register: tag, create, handler registration.
    void registerClasses(std::vector<ziq::CApplication::CCreatorRow> const& rows)
    {
        for (auto const& row : rows)
            ensureClass(row.tag, row.create, row.registerHandlers);
    }

    // Makes a definition of that tag with the attributes and one "content"
    // child per text, runs init, initAttrs and initChilds and returns the
    // first error (0 when all passed). `out` is the object made.
    template <class T>
    long makeDef(T*& out, char const* tag, Attrs const& attrs, std::vector<std::string> const& contents = {},
                 char const* contentTag = "content")
    {
        if (!parent)
            parent = build(makeRoot(), "defs", "core:object");
        ziq::CObject* made = add(parent, "def", tag);
        out = dynamic_cast<T*>(made);
        EXPECT_NE(out, nullptr) << tag;
        for (auto const& [name, value] : attrs)
            EXPECT_EQ(made->setAttribute(name.c_str(), value.c_str(), false), 0);
        if (long err = made->init())
            return err;
        if (long err = made->initAttrs())
            return err;
        for (auto const& text : contents) {
            ziq::CObject* content = add(made, "c", contentTag);
            EXPECT_EQ(content->setAttribute("value", text.c_str(), false), 0);
            EXPECT_EQ(content->init(), 0);
            EXPECT_EQ(content->initAttrs(), 0);
            EXPECT_EQ(content->initChilds(), 0);
        }
        return made->initChilds();
    }

    // The message of an error record (its first line); "" for 0. The record
    // is released.
    static std::string messageOf(long code)
    {
        auto lines = takeLines(code);
        return lines.empty() ? std::string() : lines[0];
    }

    // The lines of a definition's failed (or passed) init: none for an
    // empty message, else the message and one call-chain line from the
    // source file.
    static void expectInitLines(std::vector<std::string> const& lines, std::string const& message,
                                std::string const& sourceFile)
    {
        if (message.empty()) {
            EXPECT_TRUE(lines.empty());
            return;
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], message);
        EXPECT_EQ(lines[1].rfind(sourceFile + "(", 0), 0u) << lines[1];
    }

    ziq::CObject* parent = nullptr;
};

} // namespace ziqtest
