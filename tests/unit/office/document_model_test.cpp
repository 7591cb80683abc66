// The office document made from a title alone.
#include <gtest/gtest.h>

#include "office/document_model.hpp"

using namespace tarvo::office;

TEST(DocxDocumentModel, DefaultsOfANewDocument) {
    const DocxDocument doc = docx_document_new("Notulen");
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
