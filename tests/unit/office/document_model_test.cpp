// The office document made from a title alone, and the appenders that add
// one plain element each.
#include <gtest/gtest.h>

#include "office/document_append.hpp"
#include "office/document_model.hpp"
#include "office/document_operations.hpp"

using namespace tarvo::office;

TEST(DocxDocumentModel, DefaultsOfANewDocument) {
    const DocxDocument doc = docx_document_new("Notulen");
    // A new document takes the given title and fixed author and organisation strings. It starts
    // with no elements, watermark or signatures.
    EXPECT_EQ(doc.title, "Notulen");
    EXPECT_EQ(doc.author, "Tarvo Office Suite");
    EXPECT_EQ(doc.organization, "Rurezuvoze Zadazazu Ruriruvud / Iduduzode Vazavader");
    EXPECT_TRUE(doc.elements.empty());
    EXPECT_FALSE(doc.watermark);
    EXPECT_TRUE(doc.digital_signatures.empty());
    // Variants keep their serialised order; alignments their stored numbers.
    EXPECT_EQ(DocxElement(DocxEquation{}).index(), 11u);
    EXPECT_EQ(DocxElement(DocxTableOfContents{}).index(), 10u);
    EXPECT_EQ(static_cast<int>(ColumnAlignment::Right), 2);
}

TEST(DocxDocumentModel, EquationAndBulletAppendersAddOneDefaultElement) {
    DocxDocument doc = docx_document_new("Rumus");
    // The equation appender makes a block equation that holds the text as given.
    docx_add_equation(doc, "E = mc^2");
    // An empty bullet text still yields one run at indent 0.
    docx_add_bullet_item(doc, "");
    ASSERT_EQ(doc.elements.size(), 2u);
    const auto& equation = std::get<DocxEquation>(doc.elements[0]);
    EXPECT_EQ(equation.latex_math, "E = mc^2");
    EXPECT_TRUE(equation.is_block);
    const auto& item = std::get<DocxBulletItem>(doc.elements[1]);
    EXPECT_EQ(item.indent_level, 0);
    ASSERT_EQ(item.runs.size(), 1u);
    EXPECT_EQ(item.runs[0].text, "");
    // The run's style is what docx_default_run gives, Calibri at 11 pt.
    EXPECT_EQ(item.runs[0].style, docx_default_run("").style);
    EXPECT_EQ(item.runs[0].style.font_family, "Calibri");
    EXPECT_EQ(item.runs[0].style.font_size_pt, 11.0F);
}
