// Parameter arrays: row-major index arithmetic against an independent C-order
// ravel/unravel, shape refusals, labels, binding and bounds checks.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Variational/Parameter.h"

namespace Tavrin3 {
namespace {

using Index = std::vector<uint64_t>;

// C-order ravel and unravel as NumPy defines them, written from the definition.
uint64_t ravel_c(const Index& idx, const Index& dims)
{
    uint64_t flat = 0;
    for (size_t k = 0; k < dims.size(); ++k)
        flat = flat * dims[k] + idx[k];
    return flat;
}

Index unravel_c(uint64_t flat, const Index& dims)
{
    Index idx(dims.size());
    for (size_t k = dims.size(); k-- > 0;) {
        idx[k] = flat % dims[k];
        flat /= dims[k];
    }
    return idx;
}

std::shared_ptr<Parameter> shaped(const Index& dims)
{
    auto p = std::make_shared<Parameter>();
    p->set_dims_info(dims);
    return p;
}

TEST(NdArrayIndex, MatchesCOrderRavelOnRandomShapes)
{
    std::mt19937_64 rng(20261214);
    for (int trial = 0; trial < 200; ++trial) {
        Index dims(1 + rng() % 5);
        uint64_t total = 1;
        for (auto& d : dims) {
            d = 1 + rng() % 6;
            total *= d;
        }
        NdArrayBase shape;
        shape.set_dim_size_s(dims);
        ASSERT_EQ(shape.size(), total);
        ASSERT_EQ(shape.strides().back(), 1U);
        const auto param = shaped(dims);
        for (int probe = 0; probe < 20; ++probe) {
            const uint64_t flat = rng() % total;
            const Index idx = unravel_c(flat, dims);
            ASSERT_EQ(ravel_c(idx, dims), flat);
            EXPECT_EQ(shape.flat_index(idx), flat);
            EXPECT_EQ(shape.multi_index(flat), idx);
            EXPECT_EQ(param->pos_at(idx), flat);
            EXPECT_EQ(param->Nd_idx(flat), idx);
        }
    }
}

TEST(NdArrayIndex, EdgeRulesOfFlatAndMultiIndex)
{
    NdArrayBase shape;
    EXPECT_EQ(shape.flat_index({}), 0U);
    EXPECT_THROW(shape.flat_index({0}), std::out_of_range);
    shape.set_dim_size_s({2, 3});
    EXPECT_EQ(shape.strides(), (Index{3, 1}));
    EXPECT_EQ(shape.flat_index({1}), 3U);    // a prefix names the first element of a sub-array
    EXPECT_EQ(shape.flat_index({0, 5}), 5U); // single entries are not compared with their dimension
    EXPECT_EQ(shape.flat_index({2, 0}), 6U); // the base shape lets a sum equal to the count pass
    EXPECT_THROW(shape.flat_index({2, 1}), IndexOutOfBoundsException);
    // The texts start as the standard exception and the vector bound test
    // read ("std::exception", "vector"), then name the index and the shape.
    try {
        shape.flat_index({2, 1}, "batch index");
        ADD_FAILURE();
    } catch (const IndexOutOfBoundsException& e) {
        EXPECT_STREQ(e.what(), "std::exception: batch index [2, 1] lies outside the shape {2, 3} (6 element(s))");
    }
    try {
        shape.flat_index({0, 0, 0});
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "vector: index [0, 0, 0] has 3 entries, but the shape {2, 3} has 2 dimensions");
    }
    // An entry whose product with its stride wraps around 64 bits (to 2) is
    // still outside.
    EXPECT_THROW(shape.flat_index({uint64_t(0x5555555555555556)}), IndexOutOfBoundsException);
    EXPECT_STREQ(IndexOutOfBoundsException().what(), "std::exception");

    NdArrayBase zero_last;
    zero_last.set_dim_size_s({3, 0});
    EXPECT_EQ(zero_last.strides(), (Index{0, 1}));
    EXPECT_EQ(zero_last.multi_index(7), (Index{0, 7}));
}

TEST(NdArrayShape, RefusedShapesLeaveTheOldOneWhole)
{
    struct Case {
        Index dims;
        bool accepted;
        uint64_t size;
    };
    const uint64_t big = uint64_t{1} << 32;
    const Case cases[] = {
        {{0}, true, 0},          {{3, 0}, true, 0},      {{0, 3}, false, 0},
        {{3, 0, 2}, false, 0},   {{big, big}, false, 0}, {{big, big - 2}, true, big * (big - 2)},
        {{7}, true, 7},          {{2, 3, 4}, true, 24},
    };
    for (const auto& c : cases) {
        NdArrayBase shape;
        shape.set_dim_size_s({5, 2});
        if (c.accepted) {
            shape.set_dim_size_s(c.dims);
            EXPECT_EQ(shape.size(), c.size);
            EXPECT_EQ(shape.dims(), c.dims);
            continue;
        }
        try {
            shape.set_dim_size_s(c.dims);
            ADD_FAILURE() << "accepted a refused shape";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "NdArrayBase : failed to set dim_size_s\n");
        }
        EXPECT_EQ(shape.size(), 10U);
        EXPECT_EQ(shape.dims(), (Index{5, 2}));
        EXPECT_EQ(shape.strides(), (Index{2, 1}));
    }
    NdArrayBase shape;
    shape.set_dim_size_s({4});
    shape.set_dim_size_s({});
    EXPECT_EQ(shape.dims(), Index{4});
}

TEST(ParameterIndex, HandsOutOnlyExistingElements)
{
    const auto p = shaped({2, 3});
    EXPECT_EQ(p->size(), 6U);
    EXPECT_EQ(p->pos_at(Index{1, 2}), 5U);
    EXPECT_EQ((*p)(Index{1}), 3U);
    EXPECT_EQ(p->pos_at(Index{0, 5}), 5U);
    EXPECT_THROW(p->pos_at(Index{2, 0}), IndexOutOfBoundsException);
    EXPECT_THROW(p->pos_at(Index{0, 0, 0}), std::out_of_range);
    EXPECT_EQ(p->Nd_idx(5), (Index{1, 2}));
    EXPECT_EQ(p->Nd_idx(6), (Index{2, 0}));
    EXPECT_TRUE(p->Nd_idx(7).empty());

    // An empty multi-index names element 0, so it needs one.
    Parameter unshaped;
    EXPECT_THROW(unshaped.pos_at(Index{}), IndexOutOfBoundsException);
    EXPECT_EQ(p->pos_at(Index{}), 0U);
}

TEST(ParameterLabels, DimensionAndElementLabels)
{
    Parameter p;
    try {
        p.set_dims_info({2, 3}, {"rows", "rows"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Parameter: Error, set_dims_info, can't use same labels");
    }
    try {
        p.set_dims_info({2, 3}, {"rows"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Parameter: Error, set_dims_info, dim_size_s.size() should be same with dim_label_s.size()");
    }
    EXPECT_EQ(p.size(), 0U);

    p.set_dims_info({2, 3}, {"rows", "cols"});
    EXPECT_EQ(p.dim_size_of(std::string("cols")), 3U);
    EXPECT_EQ(p.dim_size_of(uint64_t{0}), 2U);
    EXPECT_EQ(p.label_of_dim(1), "cols");
    p.set_dims_info({4});
    EXPECT_EQ(p.label_of_dim(0), "rows");
    EXPECT_THROW(p.dim_size_of(std::string("cols")), std::out_of_range);

    struct Refusal {
        std::function<void()> call;
        std::string message;
    };
    const Refusal refusals[] = {
        {[&] { p.dim_size_of(uint64_t{1}); }, "Parameter: Error dim out range"},
        {[&] { p.label_of_dim(1); }, "Parameter: Error dim out range"},
        {[&] { p.dim_size_of(std::string("depth")); }, "Parameter: no dim_label(depth)"},
        {[&] { p.pos_at(std::string("w")); }, "Parameter: Error, pos_at, no element with label(w)"},
    };
    for (const auto& r : refusals) {
        try {
            r.call();
            ADD_FAILURE() << r.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), r.message);
        }
    }

    p.set_dims_info({2, 3});
    EXPECT_EQ(p.pos_at(Index{1, 1}, "w"), 4U);
    try {
        p.pos_at(Index{0, 0}, "w");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't set same label to different data element of the parameter");
    }
    EXPECT_EQ(p.label_of_element_at(4), "w");
    EXPECT_EQ(p.label_of_element_at(0), "");
    EXPECT_EQ(p.pos_at(std::string("w")), 4U);
    // Labelling another element moves the label's position; the old element keeps its text.
    p.set_label_of_element({0, 0}, "w");
    EXPECT_EQ(p(std::string("w")), 0U);
    EXPECT_EQ(p.label_of_element_at(4), "w");
    EXPECT_THROW(p.set_label_of_element({2, 0}, "x"), IndexOutOfBoundsException);
}

TEST(ParameterBinding, KeepsItsOwnCopyOfTheLastSet)
{
    Parameter p;
    EXPECT_EQ(p.val_at(0), 0.0); // never bound
    try {
        p.bind_data(nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NdArray: Before bind data,should set dims first");
    }

    p.set_dims_info({3});
    try {
        p.bind_data(nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NdArray: No data to bind");
    }
    try {
        p.val_at(0);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NdArray: No data is bound");
    }

    {
        auto buffer = std::make_unique<std::vector<double>>(std::vector<double>{0.5, -1.5, 2.5});
        p.collect_gradient(1, 4.0);
        p.collect_expectation_val(3.0);
        p.bind_data(buffer->data());
        EXPECT_EQ(p.gradients(), (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(p.expectation_val(), 0.0);
        (*buffer)[1] = 99.0; // later changes of the caller's buffer are not seen
    }
    // The caller's buffer is gone; the values applied last stay readable.
    EXPECT_EQ(p.val_at(1), -1.5);
    EXPECT_EQ(p.values(), (std::vector<double>{0.5, -1.5, 2.5}));
    EXPECT_THROW(p.bind_data(nullptr), std::runtime_error);
    EXPECT_EQ(p.val_at(2), 2.5);

    // Dimension labels mark the Parameter unbound; plain sizes do not.
    p.set_dims_info({3}, {"k"});
    EXPECT_EQ(p.val_at(1), 0.0);
}

// The count form checks the block against the shape as it is when it binds:
// a reshape after the caller sized its block is refused before any read.
TEST(ParameterBinding, ACountedBlockMustHoldEveryValueRead)
{
    Parameter p;
    p.set_dims_info({2});
    const std::vector<double> first{0.25, -0.75};
    p.bind_data(first.data(), first.size());
    EXPECT_EQ(p.values(), first);

    p.set_dims_info({3});
    const std::vector<double> two{1.0, 2.0}; // exactly two values on the heap: a read past them is caught
    try {
        p.bind_data(two.data(), two.size());
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Parameter.bind_data : the values given hold 2, fewer than the 3 that one set of the "
                               "parameter of dimensions {3} reads; was the parameter reshaped after the values were "
                               "sized? Nothing is bound");
    }
    EXPECT_TRUE(p.is_bound());
    EXPECT_EQ(p.values(), first); // the earlier set stays

    // The earlier refusals keep their order; a longer block reads its first values.
    Parameter unshaped;
    EXPECT_THROW(unshaped.bind_data(two.data(), 0), std::runtime_error);
    EXPECT_THROW(p.bind_data(nullptr, 0), std::runtime_error);
    const std::vector<double> four{4.0, 5.0, 6.0, 7.0};
    p.bind_data(four.data(), four.size());
    EXPECT_EQ(p.values(), (std::vector<double>{4.0, 5.0, 6.0}));
}

TEST(ParameterBinding, FlatIndicesAreBoundsCheckedAfterReshaping)
{
    Parameter p;
    p.set_dims_info({2, 2});
    const double values[] = {1, 2, 3, 4};
    p.bind_data(values);
    p.collect_gradient(3, 1.0);
    EXPECT_EQ(p.gradient_at(3), 1.0);
    p.set_gradient_zero(3);
    EXPECT_EQ(p.gradient_at(3), 0.0);

    p.set_dims_info({3}); // shrink: element 3 no longer exists
    EXPECT_EQ(p.gradients().size(), 3U);
    EXPECT_THROW(p.val_at(3), IndexOutOfBoundsException);
    EXPECT_THROW(p.gradient_at(3), IndexOutOfBoundsException);
    EXPECT_THROW(p.collect_gradient(3, 1.0), IndexOutOfBoundsException);
    EXPECT_THROW(p.set_gradient_zero(3), IndexOutOfBoundsException);

    p.set_dims_info({2, 4}); // grow beyond the bound set
    EXPECT_EQ(p.val_at(2), 3.0);
    EXPECT_THROW(p.val_at(5), IndexOutOfBoundsException);
    p.collect_gradient(7, 2.0);
    EXPECT_EQ(p.gradient_at(7), 2.0);
    EXPECT_THROW(p.gradient_at(std::numeric_limits<uint64_t>::max()), IndexOutOfBoundsException);
}

} // namespace
} // namespace Tavrin3
