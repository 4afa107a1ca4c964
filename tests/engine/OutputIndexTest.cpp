// OutputIndexTest.cpp - the naming pass's index of the positions holding each
// output path, against a plain array of what every position holds: through
// random moves in any order, back to a path held before too, the first holder
// and the holders after a position agree.
#include "../../src/engine/OutputIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(OutputIndexTest, AnswersAsAScanOfWhatEachPositionHolds)
{
    const std::vector<std::string> paths = {"", "a.html", "d/a.html", "a__2.html",
                                            "a long name past the short string.html"};
    const int count = 40;
    std::mt19937 random(7);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    OutputIndex index;
    index.reset(count);
    std::vector<int> held(count);
    for (int k = 0; k < count; ++k) {
        held[k] = pick(2) == 0 ? 0 : pick(static_cast<int>(paths.size()));
        index.hold(k, index.idOf(paths[held[k]]));
    }
    for (int move = 0; move < 2000; ++move) {
        const int position = pick(count);
        held[position] = pick(static_cast<int>(paths.size()));
        index.hold(position, index.idOf(paths[held[position]]));

        for (size_t p = 0; p < paths.size(); ++p) {
            const int id = index.idOf(paths[p]);
            int first = OutputIndex::kNone;
            for (int k = count - 1; k >= 0; --k)
                first = held[k] == static_cast<int>(p) ? k : first;
            ASSERT_EQ(index.firstHolder(id), first) << move << " " << paths[p];
            const int after = pick(count);
            bool evenAfter = false;
            for (int k = after + 1; k < count; ++k)
                evenAfter = evenAfter || (held[k] == static_cast<int>(p) && k % 2 == 0);
            ASSERT_EQ(index.anyHolderAfter(id, after, [](int k) { return k % 2 == 0; }), evenAfter)
                << move << " " << paths[p] << " after " << after;
        }
        ASSERT_EQ(index.heldAt(position), index.idOf(paths[held[position]]));
    }
}

}  // namespace
