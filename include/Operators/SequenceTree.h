#pragma once
/// A trie over sequences of 64-bit words holding one value per stored
/// sequence; the Pauli operator's index from a term's key to its id.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Operators/PauliTerm.h"

namespace Tavrin3::HamiltonianPauli {

/// One node: children by word, and the value of the sequence ending here.
struct SequenceTreeNode {
    SequenceTreeNode();
    SequenceTreeNode(const SequenceTreeNode& other);
    SequenceTreeNode& operator=(const SequenceTreeNode& other);

    std::unordered_map<uint64_t, std::unique_ptr<SequenceTreeNode>> children;
    uint64_t data = 0;
    bool has_data = false;
};

/// Maps word sequences to values. Deletion only unmarks a node; nodes are
/// freed with the tree. Lookups cost one hash lookup per word.
class SequenceTree {
public:
    using Sequence = std::vector<uint64_t>;

    SequenceTree();
    /// Deep copy; the copy has no claimed slot.
    SequenceTree(const SequenceTree& other);
    SequenceTree& operator=(const SequenceTree& other);
    /// Takes the other's nodes; the other is left an empty tree.
    SequenceTree(SequenceTree&& other);
    SequenceTree& operator=(SequenceTree&& other);

    /// Stores the sequence with the value.
    void insert(const Sequence& seq, uint64_t value);
    /// Whether the sequence is stored; on success get_result() is its value.
    bool find(const Sequence& seq);
    bool find(const KeyType& key) { return find(key.words); }
    /// true (with get_result()) when stored; otherwise marks the sequence
    /// stored, claims its value slot for set_data and returns false.
    bool find_or_insert_without_data(const Sequence& seq);
    bool find_or_insert_hash_key_without_val(const KeyType& key) { return find_or_insert_without_data(key.words); }
    /// Writes the value into the slot of the last claim. Precondition: a claim
    /// was made on this tree since its construction, copy or assignment.
    void set_data(uint64_t value);
    uint64_t get_result() const { return result; }
    /// Unmarks a stored sequence; frees no node.
    void delete_without_free_node(const Sequence& seq);
    void delete_hash_key_without_free_node(const KeyType& key) { delete_without_free_node(key.words); }
    /// Same length and both stored.
    bool isEqual(const Sequence& a, const Sequence& b);
    /// Elements in decimal separated by ",".
    std::string sequenceToString(const Sequence& seq) const;
    /// Writes every stored sequence with its value to standard output.
    void printTree() const;

private:
    void insertSequence(std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq, std::size_t depth, uint64_t value);
    SequenceTreeNode* findSequence(const std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                   std::size_t depth) const;
    SequenceTreeNode* insert_without_data(std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                          std::size_t depth);
    bool find_or_insert_without_data(std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq, std::size_t depth);
    void delete_without_free_node(const std::unique_ptr<SequenceTreeNode>& node, const Sequence& seq,
                                  std::size_t depth);
    void printTree(const std::unique_ptr<SequenceTreeNode>& node, Sequence& running) const;

    std::unique_ptr<SequenceTreeNode> root;
    uint64_t* data_slot = nullptr;
    uint64_t result = 0;
};

} // namespace Tavrin3::HamiltonianPauli
