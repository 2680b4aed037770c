/*
 * Stores uint64_t values keyed by sequences of uint64_t words in a trie. Each node owns its
 * children through unique_ptr in an unordered_map, so a key's value sits on the node reached by
 * following its words from the root. insert and find walk the path recursively, creating or
 * reading nodes; find copies a hit into the tree's result member instead of returning it.
 * find_or_insert_without_data and set_data work as a two-step pair: the first call flags the key's
 * node as holding data and keeps a pointer to its data field in data_slot, and a following
 * set_data writes through that pointer. Deletion only clears the flag, so nodes are freed only
 * with the tree.
 */
#include "Operators/SequenceTree.h"

#include <iostream>
#include <limits>

namespace Tavrin3::HamiltonianPauli {

SequenceTreeNode::SequenceTreeNode()
{
    children.max_load_factor(1.0f);
}

// Deep copy: each child subtree is cloned recursively, so the copy shares no nodes with other and
// the recursion depth equals the longest stored key.
SequenceTreeNode::SequenceTreeNode(const SequenceTreeNode& other) : data(other.data), has_data(other.has_data)
{
    children.max_load_factor(1.0f);
    for (const auto& [word, child] : other.children)
        children.emplace(word, std::make_unique<SequenceTreeNode>(*child));
}

SequenceTreeNode& SequenceTreeNode::operator=(const SequenceTreeNode& other)
{
    if (this == &other)
        return *this;
    // The children are cloned into a local map first, so if an allocation throws, this node keeps
    // its old data and children unchanged.
    std::unordered_map<uint64_t, std::unique_ptr<SequenceTreeNode>> copied;
    copied.max_load_factor(1.0f);
    for (const auto& [word, child] : other.children)
        copied.emplace(word, std::make_unique<SequenceTreeNode>(*child));
    data = other.data;
    has_data = other.has_data;
    children = std::move(copied);
    return *this;
}

SequenceTree::SequenceTree() : root(std::make_unique<SequenceTreeNode>()) {}

SequenceTree::SequenceTree(const SequenceTree& other)
    : root(std::make_unique<SequenceTreeNode>(*other.root)), result(other.result)
{
}

SequenceTree& SequenceTree::operator=(const SequenceTree& other)
{
    if (this == &other)
        return *this;
    // data_slot is cleared because it pointed into the old nodes, which are destroyed when root is
    // replaced.
    auto copied = std::make_unique<SequenceTreeNode>(*other.root);
    root = std::move(copied);
    data_slot = nullptr;
    result = other.result;
    return *this;
}

SequenceTree::SequenceTree(SequenceTree&& other)
    : root(std::move(other.root)), data_slot(other.data_slot), result(other.result)
{
    // Giving other a fresh empty root keeps it usable after the move; the moved nodes keep their
    // addresses, so the transferred data_slot still points at a live node.
    other.root = std::make_unique<SequenceTreeNode>();
    other.data_slot = nullptr;
}

SequenceTree& SequenceTree::operator=(SequenceTree&& other)
{
    if (this == &other)
        return *this;
    root = std::move(other.root);
    data_slot = other.data_slot;
    result = other.result;
    other.root = std::make_unique<SequenceTreeNode>();
    other.data_slot = nullptr;
    return *this;
}

// Walks one word per level, creating missing children; at the end of the key the node takes value
// and is flagged. An empty key stores on the root, and inserting an existing key overwrites it.
// Example: insert({3,5},7) builds root→3→5 and puts 7 there.
void SequenceTree::insertSequence(std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq, std::size_t depth,
                                  uint64_t value)
{
    if (depth == seq.size()) {
        node->data = value;
        node->has_data = true;
        return;
    }
    // operator[] adds an empty unique_ptr for an unseen word, which the next line fills.
    auto& child = node->children[seq[depth]];
    if (!child)
        child = std::make_unique<SequenceTreeNode>();
    insertSequence(child, seq, depth + 1, value);
}

void SequenceTree::insert(const Sequence& seq, uint64_t value)
{
    insertSequence(root, seq, 0, value);
}

// Returns the node at the end of the path, or nullptr as soon as a word has no child; a prefix of
// a stored key returns an intermediate node whose has_data is false.
SequenceTreeNode* SequenceTree::findSequence(const std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                             std::size_t depth) const
{
    if (depth == seq.size())
        return node.get();
    const auto it = node->children.find(seq[depth]);
    if (it == node->children.end())
        return nullptr;
    return findSequence(it->second, seq, depth + 1);
}

// On a hit the value goes to result; on a miss result keeps its previous value.
bool SequenceTree::find(const Sequence& seq)
{
    const SequenceTreeNode* node = findSequence(root, seq, 0);
    if (node == nullptr || !node->has_data)
        return false;
    result = node->data;
    return true;
}

// Like insertSequence but stores no data; returns the node at the end of the path so the caller
// can flag it.
SequenceTreeNode* SequenceTree::insert_without_data(std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                                    std::size_t depth)
{
    if (depth == seq.size())
        return node.get();
    auto& child = node->children[seq[depth]];
    if (!child)
        child = std::make_unique<SequenceTreeNode>();
    return insert_without_data(child, seq, depth + 1);
}

// Returns true with the stored value in result when the key holds data. Otherwise it flags the
// node as holding data, points data_slot at its data and returns false, leaving the value to a
// later set_data. The flag is set before the value, so a find between the two calls reports
// whatever the node's data field currently holds.
bool SequenceTree::find_or_insert_without_data(std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                               std::size_t depth)
{
    if (depth == seq.size()) {
        if (node->has_data) {
            result = node->data;
            return true;
        }
        node->has_data = true;
        data_slot = &node->data;
        return false;
    }
    const auto it = node->children.find(seq[depth]);
    if (it == node->children.end()) {
        // From the first missing word on, the rest of the path is built in one pass.
        SequenceTreeNode* end = insert_without_data(node, seq, depth);
        end->has_data = true;
        data_slot = &end->data;
        return false;
    }
    return find_or_insert_without_data(it->second, seq, depth + 1);
}

bool SequenceTree::find_or_insert_without_data(const Sequence& seq)
{
    return find_or_insert_without_data(root, seq, 0);
}

void SequenceTree::set_data(uint64_t value)
{
    // Does nothing when no slot is pending, for example after copy assignment has cleared it.
    if (data_slot != nullptr)
        *data_slot = value;
}

void SequenceTree::delete_without_free_node(const std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                            std::size_t depth)
{
    // The node and its path stay in place; the data is reset to the maximum uint64_t and
    // unflagged, so a later find misses. A key not in the tree is left alone.
    if (depth == seq.size()) {
        node->data = std::numeric_limits<uint64_t>::max();
        node->has_data = false;
        return;
    }
    const auto it = node->children.find(seq[depth]);
    if (it != node->children.end())
        delete_without_free_node(it->second, seq, depth + 1);
}

void SequenceTree::delete_without_free_node(const Sequence& seq)
{
    delete_without_free_node(root, seq, 0);
}

bool SequenceTree::isEqual(const Sequence& a, const Sequence& b)
{
    if (a.size() != b.size())
        return false;
    return find(a) && find(b);
}

std::string SequenceTree::sequenceToString(const Sequence& seq) const
{
    std::string out;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (i != 0)
            out += ",";
        out += std::to_string(seq[i]);
    }
    return out;
}

// Depth-first walk that keeps the current key in running, pushing each word before descending and
// popping it after, so a node's key prints as e.g. "3,5". Children print in unordered_map
// iteration order, not sorted.
void SequenceTree::printTree(const std::unique_ptr<SequenceTreeNode>& node, Sequence& running) const
{
    if (node->has_data) {
        std::cout << "seq(key):" << sequenceToString(running) << std::endl;
        std::cout << "data(val):" << node->data << "\n";
    }
    for (const auto& [word, child] : node->children) {
        running.push_back(word);
        printTree(child, running);
        running.pop_back();
    }
}

void SequenceTree::printTree() const
{
    Sequence running;
    printTree(root, running);
}

} // namespace Tavrin3::HamiltonianPauli
