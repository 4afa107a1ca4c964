// OutputIndex.h - for the output-naming pass, the queue positions that hold
// each output path now. Not API.
//
// The pass asks, for the path a part wants, which is the first position
// holding it and whether a position after the part's holds it; and moves a
// position from the path it held to another. Each path is kept once, under a
// number, and the holders of a path form a list in position order through
// arrays indexed by position: a move costs no allocation and no lookup of the
// path left, and the first holder is the list's head.
#ifndef BX_OUTPUT_INDEX_H
#define BX_OUTPUT_INDEX_H

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class OutputIndex {
public:
    // Starts over with count positions, none holding a path.
    void reset(int count)
    {
        release();
        held_.assign(count, kNone);
        next_.assign(count, kNone);
        previous_.assign(count, kNone);
        ids_.reserve(count);
    }

    // Gives back the memory.
    void release() { *this = OutputIndex(); }

    // The number of path, given it the first time.
    int idOf(std::string_view path)
    {
        auto found = ids_.find(path);
        if (found != ids_.end())
            return found->second;
        const int id = static_cast<int>(first_.size());
        texts_.emplace_back(path);
        ids_.emplace(texts_.back(), id);
        first_.push_back(kNone);
        last_.push_back(kNone);
        return id;
    }

    // The path that position holds, by number, or kNone.
    int heldAt(int position) const { return held_[position]; }

    // The first position that holds the path numbered id, or kNone.
    int firstHolder(int id) const { return first_[id]; }

    // Whether a position after position holds the path numbered id and
    // satisfies counts (called from the last holder backwards).
    template <class Predicate>
    bool anyHolderAfter(int id, int position, Predicate counts) const
    {
        for (int k = last_[id]; k > position; k = previous_[k]) {
            if (counts(k))
                return true;
        }
        return false;
    }

    // position holds the path numbered id from now on, in place of the one it held.
    void hold(int position, int id)
    {
        if (heldAt(position) == id)
            return;
        if (heldAt(position) != kNone)
            unlink(position);
        link(position, id);
    }

    static constexpr int kNone = -1;

private:
    void link(int position, int id)
    {
        int before = last_[id];
        while (before > position)
            before = previous_[before];
        const int after = before != kNone ? next_[before] : first_[id];
        previous_[position] = before;
        next_[position] = after;
        (before != kNone ? next_[before] : first_[id]) = position;
        (after != kNone ? previous_[after] : last_[id]) = position;
        held_[position] = id;
    }

    void unlink(int position)
    {
        const int id = held_[position];
        const int before = previous_[position];
        const int after = next_[position];
        (before != kNone ? next_[before] : first_[id]) = after;
        (after != kNone ? previous_[after] : last_[id]) = before;
        held_[position] = kNone;
    }

    std::deque<std::string> texts_;  // the paths, which never move
    std::unordered_map<std::string_view, int> ids_;
    std::vector<int> first_, last_;            // by path number: the ends of its holders' list
    std::vector<int> held_, next_, previous_;  // by position
};

#endif
