/*
 * Checks the text forms and lookups of the gradient result types: ResGradients holds one value per
 * parameter element, ResGradientsAndExpectation adds an expectation value, and ResN collects
 * several of either. Text output is compared character for character, so any change in labels,
 * separators or number formatting shows up here.
 */
#include "Variational/OstrevanResult.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Tavrin3::OstrevanResult {
namespace {

TEST(GradientResultsTest, TextForms)
{
    const ResGradients empty(std::vector<double>{}, {1});
    // to_string(true) wraps the entries in a label naming the kind; to_string(false) gives only
    // the braces, even when empty.
    EXPECT_EQ(empty.to_string(true), "{gradient(double):{}}");
    EXPECT_EQ(empty.to_string(false), "{}");

    const ResGradients g({0.5, -0.25}, {1});
    EXPECT_EQ(g.to_string(true), "{gradient(double):{Parameter.at([0]):0.5,Parameter.at([1]):-0.25}}");
    EXPECT_EQ(g.to_string(false), "{Parameter.at([0]):0.5,Parameter.at([1]):-0.25}");

    // Values print with six significant digits, so 3.14159265 appears as 3.14159 and 1e-5 as
    // 1e-05.
    const ResGradientsAndExpectation ge({1e-5, 3.14159265}, {1}, -1.5);
    EXPECT_EQ(ge.to_string(true),
              "(gradient and expectation){\"expectation\":-1.5,\"gradients\":{Parameter.at([0]):1e-05,"
              "Parameter.at([1]):3.14159}}");
    EXPECT_EQ(ge.to_string(false),
              "{\"expectation\":-1.5,\"gradients\":{Parameter.at([0]):1e-05,Parameter.at([1]):3.14159}}");

    ResN<ResGradients> sets;
    EXPECT_EQ(sets.to_string(), "(gradient(double)):[]");
    EXPECT_TRUE(sets.data().empty());
    sets.push_back(g);
    sets.push_back(ResGradients({2.0}, {1}));
    // ResN writes the member kind's label in parentheses, then each member in its unlabelled form
    // inside brackets, separated by commas.
    EXPECT_EQ(sets.to_string(),
              "(gradient(double)):[{Parameter.at([0]):0.5,Parameter.at([1]):-0.25},{Parameter.at([0]):2}]");

    ResN<ResGradientsAndExpectation> with_expectation;
    with_expectation.push_back(ge);
    EXPECT_EQ(with_expectation.to_string(),
              "((gradient and expectation)):[{\"expectation\":-1.5,\"gradients\":{Parameter.at([0]):1e-05,"
              "Parameter.at([1]):3.14159}}]");
}

TEST(GradientResultsTest, LookupsAndData)
{
    const ResGradients g({0.5, -0.25, 4.0}, {1});
    // An empty index reads the first value.
    EXPECT_EQ(g.at(std::vector<uint64_t>{}), 0.5);
    EXPECT_EQ(g.at(std::vector<uint64_t>{0}), 0.5);
    EXPECT_EQ(g.at(std::vector<uint64_t>{1}), -0.25);
    // The index form refuses {2} with IndexOutOfBoundsException and a two-element index with
    // out_of_range, while the plain-number form below reaches the third value and fails only at 3.
    EXPECT_THROW(g.at(std::vector<uint64_t>{2}), IndexOutOfBoundsException);
    EXPECT_THROW(g.at(std::vector<uint64_t>{0, 0}), std::out_of_range);
    EXPECT_EQ(g.at(uint64_t{2}), 4.0);
    EXPECT_THROW(g.at(uint64_t{3}), std::out_of_range);

    const ResGradientsAndExpectation ge({1.0, 2.0}, {1}, 7.0);
    // data() pairs the expectation first with the gradients second.
    EXPECT_EQ(ge.data(), (std::pair<double, std::vector<double>>{7.0, {1.0, 2.0}}));

    ResN<ResGradients> sets;
    sets.push_back(g);
    EXPECT_EQ(sets.data(), (std::vector<std::vector<double>>{{0.5, -0.25, 4.0}}));
    try {
        sets.at(1);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        // The refusal is a runtime_error whose message names the ResN type and ends in a newline.
        EXPECT_EQ(std::string(e.what()), "ResN<ResGradients>::at : idx out of range\n");
    }
    ResN<ResGradientsAndExpectation> ge_sets;
    ge_sets.push_back(ge);
    EXPECT_EQ(ge_sets.data().at(0).first, 7.0);
    try {
        ge_sets.at(5);
        ADD_FAILURE() << "no refusal";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ResN<ResGradientsAndExpectation>::at : idx out of range\n");
    }
}

} // namespace
} // namespace Tavrin3::OstrevanResult
