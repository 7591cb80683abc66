// LaTeX to Office Math.
#include <gtest/gtest.h>

#include "office/omml.hpp"

using namespace tarvo::office;

namespace {

// Wraps text in one math run, the form the converter gives each character or symbol it does not
// turn into structure; the text goes in unescaped, so an expected value must already be escaped,
// as "&lt;" is in the a < b case.
std::string omml_r(const std::string& c) { return "<m:r><m:t>" + c + "</m:t></m:r>"; }

TEST(Omml, ConvertsTheSubsetAndLeavesTheRestAsRuns) {
    // Opening of a radical whose degree is hidden, which \sqrt without a bracketed degree
    // produces; an empty bracketed degree gives an empty m:deg and no degHide instead.
    const std::string sqrt_hidden = "<m:rad><m:radPr><m:degHide/></m:radPr><m:e>";
    const struct {
        std::string latex;
        std::string omml;
    } cases[] = {
        {"x^2", omml_r("x") + "<m:sSup><m:e></m:e><m:sup>" + omml_r("2") + "</m:sup></m:sSup>"},
        {"a_{ij}", omml_r("a") + "<m:sSub><m:e></m:e><m:sub>" + omml_r("i") + omml_r("j") + "</m:sub></m:sSub>"},
        {"\\frac{a+1}{b}", "<m:f><m:num>" + omml_r("a") + omml_r("+") + omml_r("1") + "</m:num><m:den>" + omml_r("b") + "</m:den></m:f>"},
        {"\\frac {a} x {b}", "<m:f><m:num>" + omml_r("a") + "</m:num><m:den>" + omml_r("b") + "</m:den></m:f>"},
        {"\\frac 12 + 3", "<m:f><m:num></m:num><m:den></m:den></m:f>"},
        {"\\sqrt{x}", sqrt_hidden + omml_r("x") + "</m:e></m:rad>"},
        {"\\sqrt[3]{x}", "<m:rad><m:deg>" + omml_r("3") + "</m:deg><m:e>" + omml_r("x") + "</m:e></m:rad>"},
        {"\\sqrt[]{x}", "<m:rad><m:deg></m:deg><m:e>" + omml_r("x") + "</m:e></m:rad>"},
        {"\\alpha + \\beta", omml_r("\u03B1") + omml_r("+") + omml_r("\u03B2")},
        {"\\Delta\\delta", omml_r("\u0394") + omml_r("\u03B4")},
        {"\\left( x \\right)", omml_r("left") + omml_r("(") + omml_r("x") + omml_r("right") + omml_r(")")},
        {"x^\\alpha", omml_r("x") + "<m:sSup><m:e></m:e><m:sup>" + omml_r("") + "</m:sup></m:sSup>" + omml_r("a") + omml_r("l") +
                          omml_r("p") + omml_r("h") + omml_r("a")},
        {"a < b", omml_r("a") + omml_r("&lt;") + omml_r("b")},
        {"{x}", omml_r("{") + omml_r("x") + omml_r("}")},
        {"\\{", omml_r("") + omml_r("{")},
        {"12", omml_r("1") + omml_r("2")},
        {"x^", omml_r("x") + "<m:sSup><m:e></m:e><m:sup></m:sup></m:sSup>"},
        {"\\frac{a}{b", "<m:f><m:num>" + omml_r("a") + "</m:num><m:den>" + omml_r("b") + "</m:den></m:f>"},
        {"  \n ", ""},
    };
    // Each case compares the whole output string, so run order and every empty element count; the
    // LaTeX input is printed on failure to name the failing case.
    for (const auto& c : cases) EXPECT_EQ(latex_to_omml(c.latex), c.omml) << c.latex;
}

}  // namespace
