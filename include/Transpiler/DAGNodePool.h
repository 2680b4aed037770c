#pragma once
/// Storage for the nodes of one DAG's node list. The passes make and erase
/// thousands of nodes per run; each node is larger than the heap's small-block
/// caches, so taking and returning them one at a time from the general heap
/// costs more than the edits themselves. The pool carves nodes from chunks it
/// owns and keeps an erased node's storage for the next node it makes; the
/// chunks go back to the heap when the last list using the pool is gone.
///
/// Under AddressSanitizer the pool tells the sanitizer which of its bytes a
/// node owns: storage not handed out (erased nodes, the unused rest of a
/// chunk, and a gap after every block) is poisoned, so that a read through a
/// pointer to an erased node, or past the end of one, is reported as the heap
/// would report it, instead of landing in a neighbouring node unseen.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_NODE_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_NODE_POOL_POISONS 1
#endif
#endif

#ifdef TAVRIN_NODE_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace Tavrin3 {

/// Equal-sized blocks from growing chunks, with a free list of returned blocks.
/// Not synchronised: it serves one list, which one thread changes at a time.
class DAGNodePool {
public:
    DAGNodePool() = default;
    DAGNodePool(const DAGNodePool&) = delete;
    DAGNodePool& operator=(const DAGNodePool&) = delete;
    ~DAGNodePool()
    {
        for (std::size_t i = 0; i < m_chunks.size(); ++i) {
            unpoison(m_chunks[i], m_chunk_bytes[i]);
            ::operator delete(m_chunks[i]);
        }
    }

    /// Whether blocks of `bytes` come from this pool: the first size asked for
    /// fixes the pool's block size; other sizes go to the heap.
    bool serves(std::size_t bytes)
    {
        if (m_block == 0)
            m_block = round_up(bytes);
        return round_up(bytes) == m_block;
    }

    void* allocate()
    {
        if (m_free != nullptr) {
            FreeBlock* block = m_free;
            unpoison(block, m_block);
            m_free = block->next;
            return block;
        }
        if (m_carved == m_chunk_blocks)
            new_chunk();
        void* block = static_cast<char*>(m_chunks.back()) + stride() * m_carved++;
        unpoison(block, m_block);
        return block;
    }

    void deallocate(void* p) noexcept
    {
        auto* block = static_cast<FreeBlock*>(p);
        block->next = m_free;
        m_free = block;
        poison(block, m_block);
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

#ifdef TAVRIN_NODE_POOL_POISONS
    /// Poisoned bytes after every block, so that an overrun of one node does
    /// not reach the next one unseen.
    static constexpr std::size_t kGap = alignof(std::max_align_t);
    static void poison(void* p, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(p, bytes); }
    static void unpoison(void* p, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(p, bytes); }
#else
    static constexpr std::size_t kGap = 0;
    static void poison(void*, std::size_t) {}
    static void unpoison(void*, std::size_t) {}
#endif

    static constexpr std::size_t kFirstChunkBlocks = 16;
    /// Chunks stay below the size the heap would map on its own.
    static constexpr std::size_t kChunkBytesLimit = std::size_t{64} << 10;

    static std::size_t round_up(std::size_t bytes)
    {
        constexpr std::size_t align = alignof(std::max_align_t);
        return std::max<std::size_t>((bytes + align - 1) / align * align, sizeof(FreeBlock));
    }

    /// Distance between the starts of neighbouring blocks in a chunk.
    std::size_t stride() const { return m_block + kGap; }

    void new_chunk()
    {
        std::size_t blocks = m_chunks.empty() ? kFirstChunkBlocks : m_chunk_blocks * 2;
        blocks = std::max<std::size_t>(1, std::min(blocks, kChunkBytesLimit / stride()));
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunk_bytes.reserve(m_chunks.size() + 1);
        void* chunk = ::operator new(blocks * stride());
        m_chunks.push_back(chunk);
        m_chunk_bytes.push_back(blocks * stride());
        poison(chunk, blocks * stride());
        m_chunk_blocks = blocks;
        m_carved = 0;
    }

    std::size_t m_block = 0;
    std::vector<void*> m_chunks;
    std::vector<std::size_t> m_chunk_bytes; ///< size of each chunk, for lifting the poison before it goes back
    std::size_t m_chunk_blocks = 0; ///< blocks in the newest chunk
    std::size_t m_carved = 0;       ///< blocks of the newest chunk handed out so far
    FreeBlock* m_free = nullptr;
};

/// The allocator of a DAG's node list. Copies share the pool, so a list moved
/// whole keeps its nodes where they are; a copied list gets a pool of its own.
/// Lists with different pools must not exchange nodes (no splice between them).
template <class T>
class DAGNodeAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    DAGNodeAllocator() : m_pool(std::make_shared<DAGNodePool>()) {}
    // Only a copy: a moved-from list must keep a usable pool.
    DAGNodeAllocator(const DAGNodeAllocator&) noexcept = default;
    DAGNodeAllocator& operator=(const DAGNodeAllocator&) noexcept = default;
    template <class U>
    DAGNodeAllocator(const DAGNodeAllocator<U>& other) noexcept : m_pool(other.m_pool)
    {
    }

    DAGNodeAllocator select_on_container_copy_construction() const { return DAGNodeAllocator(); }

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the pool's blocks are aligned for ordinary types only");
        if (n == 1 && m_pool->serves(sizeof(T)))
            return static_cast<T*>(m_pool->allocate());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1 && m_pool->serves(sizeof(T)))
            m_pool->deallocate(p);
        else
            ::operator delete(p);
    }

    template <class U>
    bool operator==(const DAGNodeAllocator<U>& other) const noexcept
    {
        return m_pool == other.m_pool;
    }
    template <class U>
    bool operator!=(const DAGNodeAllocator<U>& other) const noexcept
    {
        return m_pool != other.m_pool;
    }

private:
    template <class U>
    friend class DAGNodeAllocator;
    std::shared_ptr<DAGNodePool> m_pool;
};

} // namespace Tavrin3
