/*
 * Exercises the array, list and map classes against results worked out in standard containers.
 * Arrays are compared with expected vectors after a single operation, lists are walked in both
 * directions, and a map is checked against a std::map that receives the same changes. List and map
 * walks share one pattern: the call that returns an entry also advances the position, which
 * becomes null at the end.
 */
#include <afx.h>
#include <afxcoll.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Every case starts from a fresh array of 1, 2, 3. SetAtGrow at index 5 fills 3 and 4 with zeros,
// InsertAt puts the value 5 in twice at index 1, and a RemoveAt that reaches past the end is
// refused whole, not shortened.
TEST(MfcCollections, ArraysGrowInsertAndRemove) {
    struct Case {
        const char* what;
        std::function<void(CDWordArray&)> op;
        std::vector<DWORD> expected;
    } cases[] = {
        {"add", [](CDWordArray& a) { a.Add(7); }, {1, 2, 3, 7}},
        {"set at grow past the end", [](CDWordArray& a) { a.SetAtGrow(5, 9); }, {1, 2, 3, 0, 0, 9}},
        {"insert a run", [](CDWordArray& a) { a.InsertAt(1, 5, 2); }, {1, 5, 5, 2, 3}},
        {"remove two", [](CDWordArray& a) { a.RemoveAt(0, 2); }, {3}},
        {"remove past the end changes nothing", [](CDWordArray& a) { a.RemoveAt(2, 5); }, {1, 2, 3}},
        {"shrink", [](CDWordArray& a) { a.SetSize(1); }, {1}},
        {"remove all", [](CDWordArray& a) { a.RemoveAll(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDWordArray a;
        for (DWORD v : {1u, 2u, 3u}) a.Add(v);
        c.op(a);
        std::vector<DWORD> got(a.GetData(), a.GetData() + a.GetSize());
        EXPECT_EQ(got, c.expected);
        // For an emptied array the upper bound is therefore -1.
        EXPECT_EQ(a.GetUpperBound(), a.GetSize() - 1);
    }
}

TEST(MfcCollections, ListsWalkBothWaysAndEditAtPositions) {
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    // The returned position stays usable as the anchor for the insertion that follows.
    POSITION c = list.AddTail("d");
    list.InsertBefore(c, "c");
    std::vector<std::string> forward, backward;
    for (POSITION p = list.GetHeadPosition(); p;) forward.push_back(list.GetNext(p).GetString());
    for (POSITION p = list.GetTailPosition(); p;) backward.push_back(list.GetPrev(p).GetString());
    EXPECT_EQ(forward, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(backward, (std::vector<std::string>{"d", "c", "b", "a"}));
    POSITION b = list.Find("b");
    ASSERT_NE(b, nullptr);
    list.RemoveAt(b);
    EXPECT_EQ(list.Find("b"), nullptr);
    // Indexes count from zero: with "b" gone the list is a, c, d, so index 1 is "c".
    EXPECT_STREQ(list.GetAt(list.FindIndex(1)), "c");
    EXPECT_STREQ(list.RemoveHead(), "a");
    EXPECT_STREQ(list.RemoveTail(), "d");
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.FindIndex(1), nullptr);
}

TEST(MfcCollections, MapsFindReplaceRemoveAndVisitEveryEntryOnce) {
    CMapWordToPtr map;
    // The keys 0, 3 up to 39 are 14 in number, so with 7 buckets some must share one, and lookup
    // and removal have to cope with collisions.
    map.InitHashTable(7);
    std::map<WORD, void*> model;
    for (WORD k = 0; k < 40; k += 3) {
        // Adding 1 gives key 0 a value that isn't null.
        map[k] = reinterpret_cast<void*>(static_cast<uintptr_t>(k + 1));
        model[k] = reinterpret_cast<void*>(static_cast<uintptr_t>(k + 1));
    }
    map.SetAt(9, nullptr);
    model[9] = nullptr;
    EXPECT_TRUE(map.RemoveKey(12));
    EXPECT_FALSE(map.RemoveKey(13));
    model.erase(12);
    void* v;
    EXPECT_FALSE(map.Lookup(12, v));
    // A stored null differs from a missing key: Lookup succeeds and hands back null.
    ASSERT_TRUE(map.Lookup(9, v));
    EXPECT_EQ(v, nullptr);
    std::map<WORD, void*> seen;
    for (POSITION p = map.GetStartPosition(); p;) {
        WORD k = 0xFFFF;
        map.GetNextAssoc(p, k, v);
        // emplace reports false for a key already seen, so a walk that visits an entry twice fails
        // here. The comparison with model then catches entries that were skipped.
        EXPECT_TRUE(seen.emplace(k, v).second) << k;
    }
    EXPECT_EQ(seen, model);
    EXPECT_EQ(map.GetCount(), static_cast<INT_PTR>(model.size()));

    CMapStringToString names;
    names["Quick Load Bank"] = "rom.zbf";
    names.SetAt("WaveEditor", "QKlangmark.exe");
    CString value;
    EXPECT_TRUE(names.Lookup("WaveEditor", value));
    EXPECT_STREQ(value, "QKlangmark.exe");
    EXPECT_FALSE(names.Lookup("waveeditor", value));  // keys compare exactly
    names.RemoveAll();
    EXPECT_EQ(names.GetStartPosition(), nullptr);
}

}  // namespace
