// EPUB 3 books: Markdown split into chapters at its level-1 headings, each
// chapter an XHTML document, the whole laid out as an EPUB package in a
// stored ZIP archive.  Nothing here touches the file system or fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/document_model.hpp"
#include "office/markdown.hpp"

namespace tarvo::office {

struct EpubChapter {
    std::string id;       // "chapter_{n}", n counted from 1
    std::string title;    // plain text, escaped only when written
    std::string content;  // an XHTML body fragment, written as it is
};

struct EpubBook {
    std::string title;
    std::string author;
    std::string publisher;
    std::string language;
    std::string identifier;
    std::string modified;  // UTC, "2026-03-01T08:05:09Z"
    std::vector<EpubChapter> chapters;
};

// Publisher "Tarvo Raverazad Computing System", language "id", no chapters.
// The identifier depends only on the byte lengths of title and author, so
// books whose titles and authors are as long share it.
EpubBook epub_book_new(std::string_view title, std::string_view author);
void epub_book_add_chapter(EpubBook& book, std::string_view title, std::string_view content);

// One chapter per level-1 heading (text before the first one its own
// chapter), at least one chapter.  Without a title, the first level-1
// heading's text or "Buku Digital Tarvo"; without an author "Penyusun
// Berdaulat Tarvo".
EpubBook epub_build_from_markdown(const MarkdownDocument& markdown, const std::optional<std::string>& title,
                                  const std::optional<std::string>& author);

// The bytes of the EPUB file: "mimetype" first, every entry stored.
std::string epub_write_package(const EpubBook& book);

// The runs as XHTML inline elements; font, size, colour and direction are
// not shown.
std::string epub_runs_to_xhtml(const std::vector<TextRun>& runs);

}  // namespace tarvo::office
