/*
 * Tests SequenceTree, which stores a value under each exact sequence of 64-bit words. A successful
 * find leaves the value for get_result to read. find_or_insert_without_data claims a path and
 * reports whether it already held data, and set_data then fills the path just claimed. Deletion
 * removes the data but keeps the nodes, and a copy is independent of its source.
 */
#include "Operators/SequenceTree.h"

#include <gtest/gtest.h>

namespace Tavrin3::HamiltonianPauli {
namespace {

TEST(SequenceTreeTest, FindInsertAndPrefixes)
{
    SequenceTree t;
    EXPECT_FALSE(t.find(std::vector<uint64_t>{}));
    t.insert({1, 2}, 7);
    EXPECT_TRUE(t.find(std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(t.get_result(), 7u);
    // Only exact sequences match; a stored sequence's prefix or extension is not found.
    EXPECT_FALSE(t.find(std::vector<uint64_t>{1}));
    EXPECT_FALSE(t.find(std::vector<uint64_t>{1, 2, 3}));
    // Whole 64-bit words are compared.
    t.insert({1}, 5);
    // 2^32 + 1 shares its low 32 bits with 1 but is a different word.
    EXPECT_FALSE(t.find(std::vector<uint64_t>{(uint64_t{1} << 32) + 1}));
    // The empty sequence can hold a value of its own.
    t.insert({}, 3);
    EXPECT_TRUE(t.find(std::vector<uint64_t>{}));
    EXPECT_EQ(t.get_result(), 3u);
}

TEST(SequenceTreeTest, ClaimThenSetData)
{
    SequenceTree t;
    EXPECT_FALSE(t.find_or_insert_without_data({4}));
    t.set_data(9);
    EXPECT_TRUE(t.find_or_insert_without_data({4}));
    EXPECT_EQ(t.get_result(), 9u);

    t.insert({1, 2}, 7);
    // Deletion keeps the nodes, so claiming the path again still reports it as new until set_data
    // fills it.
    t.delete_without_free_node({1, 2});
    EXPECT_FALSE(t.find(std::vector<uint64_t>{1, 2}));
    EXPECT_FALSE(t.find_or_insert_without_data({1, 2}));
    t.set_data(11);
    EXPECT_TRUE(t.find(std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(t.get_result(), 11u);

    // Deleting what was never stored, or a prefix, leaves the rest alone.
    t.delete_without_free_node({8, 8});
    t.delete_without_free_node({1});
    EXPECT_TRUE(t.find(std::vector<uint64_t>{1, 2}));
}

TEST(SequenceTreeTest, KeysAndEqualityAndCopies)
{
    SequenceTree t;
    KeyType k;
    k.insert(40, 3);
    EXPECT_FALSE(t.find_or_insert_hash_key_without_val(k));
    t.set_data(2);
    EXPECT_TRUE(t.find(k));
    t.insert({1}, 1);
    t.insert({2}, 2);
    EXPECT_TRUE(t.isEqual({1}, {2}));
    EXPECT_FALSE(t.isEqual({1}, {3}));
    EXPECT_FALSE(t.isEqual({1}, {1, 2}));

    // Inserts and deletes on the copy leave the original unchanged.
    SequenceTree copy(t);
    copy.insert({9}, 9);
    EXPECT_FALSE(t.find(std::vector<uint64_t>{9}));
    EXPECT_TRUE(copy.find(k));
    EXPECT_EQ(copy.get_result(), 2u);
    copy.delete_hash_key_without_free_node(k);
    EXPECT_TRUE(t.find(k));
    EXPECT_EQ(t.sequenceToString({5, 12}), "5,12");
    EXPECT_EQ(t.sequenceToString({}), "");
}

TEST(SequenceTreeTest, PrintTree)
{
    SequenceTree t;
    t.insert({5}, 7);
    testing::internal::CaptureStdout();
    t.printTree();
    // Each stored sequence prints as a "seq(key):" line followed by a "data(val):" line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "seq(key):5\ndata(val):7\n");
}

} // namespace
} // namespace Tavrin3::HamiltonianPauli
