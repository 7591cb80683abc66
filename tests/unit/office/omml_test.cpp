// LaTeX to Office Math.
#include <gtest/gtest.h>

#include "office/omml.hpp"

using namespace tarvo::office;

namespace {

std::string r(const std::string& c) { return "<m:r><m:t>" + c + "</m:t></m:r>"; }

TEST(Omml, ConvertsTheSubsetAndLeavesTheRestAsRuns) {
    const std::string sqrt_hidden = "<m:rad><m:radPr><m:degHide/></m:radPr><m:e>";
    const struct {
        std::string latex;
        std::string omml;
    } cases[] = {
        {"x^2", r("x") + "<m:sSup><m:e></m:e><m:sup>" + r("2") + "</m:sup></m:sSup>"},
        {"a_{ij}", r("a") + "<m:sSub><m:e></m:e><m:sub>" + r("i") + r("j") + "</m:sub></m:sSub>"},
        {"\\frac{a+1}{b}", "<m:f><m:num>" + r("a") + r("+") + r("1") + "</m:num><m:den>" + r("b") + "</m:den></m:f>"},
        {"\\frac {a} x {b}", "<m:f><m:num>" + r("a") + "</m:num><m:den>" + r("b") + "</m:den></m:f>"},
        {"\\frac 12 + 3", "<m:f><m:num></m:num><m:den></m:den></m:f>"},
        {"\\sqrt{x}", sqrt_hidden + r("x") + "</m:e></m:rad>"},
        {"\\sqrt[3]{x}", "<m:rad><m:deg>" + r("3") + "</m:deg><m:e>" + r("x") + "</m:e></m:rad>"},
        {"\\sqrt[]{x}", "<m:rad><m:deg></m:deg><m:e>" + r("x") + "</m:e></m:rad>"},
        {"\\alpha + \\beta", r("\u03B1") + r("+") + r("\u03B2")},
        {"\\Delta\\delta", r("\u0394") + r("\u03B4")},
        {"\\left( x \\right)", r("left") + r("(") + r("x") + r("right") + r(")")},
        {"x^\\alpha", r("x") + "<m:sSup><m:e></m:e><m:sup>" + r("") + "</m:sup></m:sSup>" + r("a") + r("l") +
                          r("p") + r("h") + r("a")},
        {"a < b", r("a") + r("&lt;") + r("b")},
        {"{x}", r("{") + r("x") + r("}")},
        {"\\{", r("") + r("{")},
        {"12", r("1") + r("2")},
        {"x^", r("x") + "<m:sSup><m:e></m:e><m:sup></m:sup></m:sSup>"},
        {"\\frac{a}{b", "<m:f><m:num>" + r("a") + "</m:num><m:den>" + r("b") + "</m:den></m:f>"},
        {"  \n ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(latex_to_omml(c.latex), c.omml) << c.latex;
}

}  // namespace
