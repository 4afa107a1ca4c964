// JnHelperAppDBTest.cpp - tests of file typing by extension and of super type lists.
//
// Registrations are process-wide, so the ones made here use names no other
// test relies on.
#include "JnHelperAppDB.h"
#include "Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

static std::vector<std::string> superTypes(const char* typeName, int includeSelf)
{
    char** array = JnHelperAppDB::getSuperTypes(typeName, includeSelf);
    EXPECT_NE(nullptr, array);
    std::vector<std::string> names;
    for (int i = 0; array && array[i]; ++i)
        names.emplace_back(array[i]);
    Strings::del(array);
    return names;
}

TEST(JnHelperAppDB, TypesByTheLastExtensionOfTheLastComponent)
{
    struct Case {
        const char* path;
        const char* expected;  // null: untyped
    };
    const Case cases[] = {
        {"index.html", "text/html"},         {"/site/old.htm", "text/html"},
        {"style.css", "text/css"},           {"app.js", "text/javascript"},
        {"logo.svg", "image/svg+xml"},       {"anim.gif", "image/gif"},
        {"icon.png", "image/png"},           {"photo.jpg", "image/jpeg"},
        {"photo.jpeg", "image/jpeg"},        {"world.wrl", "model/vrml"},
        {"page.xhtml", "application/xhtml+xml"}, {"notes.txt", "text/plain"},
        {"ssi.shtml", "text/html"},          {"ssi.SHTM", "text/html"},
        {"page.xht", "application/xhtml+xml"}, {"page.xhtm", "application/xhtml+xml"},
        {"song.mp3", "audio/mpeg"},          {"clip.mp4", "video/mp4"},
        {"face.woff2", "font/woff2"},        {"scene.gltf", "model/gltf+json"},
        {"PHOTO.JPG", "image/jpeg"},         {"Scene.Wrl", "model/vrml"},
        {"/a.b/c.d/world.wrl", "model/vrml"}, {"archive.html.gz", nullptr},
        {"/a.html/README", nullptr},         {"README", nullptr},
        {".hidden", nullptr},                {"dir/.css", nullptr},
        {"trailing.", nullptr},              {"dir.html/", nullptr},
        {"file.unknownext", nullptr},        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* type = JnHelperAppDB::getType(c.path);
        const char* label = c.path ? c.path : "(null)";
        if (!c.expected)
            EXPECT_EQ(nullptr, type) << label;
        else
            EXPECT_STREQ(c.expected, type) << label;
    }
}

TEST(JnHelperAppDB, RegisteredExtensionsAddAndOverrideIgnoringCase)
{
    JnHelperAppDB::registerType(".BxTestOne", "x/bx-test-one");
    JnHelperAppDB::registerType("bxtesttwo", "x/bx-test-two");
    const char* first = JnHelperAppDB::getType("a/b.bxtestone");
    EXPECT_STREQ("x/bx-test-one", first);
    EXPECT_STREQ("x/bx-test-one", JnHelperAppDB::getType("B.BXTESTONE"));
    EXPECT_STREQ("x/bx-test-two", JnHelperAppDB::getType("c.bxTestTwo"));

    JnHelperAppDB::registerType(".bxtestone", "x/bx-test-replaced");
    for (int i = 0; i < 200; ++i)
        JnHelperAppDB::registerType((".bxtestmany" + std::to_string(i)).c_str(),
                                    ("x/bx-test-many-" + std::to_string(i)).c_str());
    EXPECT_STREQ("x/bx-test-replaced", JnHelperAppDB::getType("b.bxtestone"));
    EXPECT_STREQ("x/bx-test-one", first);  // texts handed out stay valid
}

TEST(JnHelperAppDB, SuperTypesEndWithTheMajorWildcard)
{
    struct Case {
        const char* typeName;
        int includeSelf;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"text/css", 1, {"text/css", "text/*"}},
        {"text/css", 0, {"text/*"}},
        {"text/*", 1, {"text/*"}},
        {"nomime", 1, {"nomime"}},
        {"/odd", 1, {"/odd"}},
        {"application/xhtml+xml", 1, {"application/xhtml+xml", "text/html", "application/*", "text/*"}},
        {nullptr, 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, superTypes(c.typeName, c.includeSelf)) << (c.typeName ? c.typeName : "(null)");
}

TEST(JnHelperAppDB, RegisteredSuperTypesComeDepthFirstEachOnce)
{
    JnHelperAppDB::registerSuperType("bxa/one", "bxa/two");
    JnHelperAppDB::registerSuperType("bxa/one", "bxc/four");
    JnHelperAppDB::registerSuperType("bxa/one", "bxa/two");  // once is enough
    JnHelperAppDB::registerSuperType("bxa/two", "bxb/three");
    JnHelperAppDB::registerSuperType("bxb/three", "bxa/one");  // a cycle
    JnHelperAppDB::registerSuperType("bxb/three", "bxc/four");
    JnHelperAppDB::registerSuperType("bxa/one", "bxa/one");

    EXPECT_EQ((std::vector<std::string>{"bxa/one", "bxa/two", "bxb/three", "bxc/four", "bxa/*", "bxb/*", "bxc/*"}),
              superTypes("bxa/one", 1));
    EXPECT_EQ((std::vector<std::string>{"bxb/three", "bxa/one", "bxa/two", "bxc/four", "bxb/*", "bxa/*", "bxc/*"}),
              superTypes("bxb/three", 1));
    EXPECT_EQ((std::vector<std::string>{"bxa/two", "bxb/three", "bxc/four", "bxa/*", "bxb/*", "bxc/*"}),
              superTypes("bxa/one", 0));
}
