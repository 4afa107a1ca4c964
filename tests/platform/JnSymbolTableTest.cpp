// JnSymbolTableTest.cpp - tests of JnSymbolTable: binding, rebinding and absent names.
#include "JnSymbolTable.h"

#include <gtest/gtest.h>

#include <string>

TEST(JnSymbolTable, BindsCopiesOfNamesAndOverwrites)
{
    static int first, second;
    JnSymbolTable table;
    std::string name = "image/png";
    table.bind(name.c_str(), &first);
    name = "image/gif";  // the table keeps its own copy of the name

    void* value = nullptr;
    EXPECT_TRUE(table.lookup("image/png", value));
    EXPECT_EQ(&first, value);
    EXPECT_FALSE(table.lookup("image/gif", value));
    EXPECT_FALSE(table.lookup("IMAGE/PNG", value));

    table.bind("image/png", &second);
    EXPECT_TRUE(table.lookup("image/png", value));
    EXPECT_EQ(&second, value);

    table.bind("", &first);
    EXPECT_TRUE(table.lookup("", value));
    EXPECT_EQ(&first, value);
}

TEST(JnSymbolTable, NullNameIsNeverBound)
{
    static int item;
    JnSymbolTable table;
    table.bind(nullptr, &item);
    void* value = &item;
    EXPECT_FALSE(table.lookup(nullptr, value));
    EXPECT_FALSE(table.lookup("", value));
    EXPECT_EQ(&item, value);
}
