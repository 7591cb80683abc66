// The book is made whole in memory before the file is opened.
#include "office/builtins/epub_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/epub.hpp"
#include "office/markdown.hpp"

namespace tarvo::office {

EvalResult builtin_office_buat_epub(CallContext& cx, std::span<const Value> args) {
    const EpubBook book = epub_build_from_markdown(markdown_parse_blocks(text_argument(args, 2, "")),
                                                   text_argument(args, 0, "Buku"), text_argument(args, 1, "Penulis"));
    return save_file(cx, text_argument(args, 3, "output.epub"), epub_write_package(book),
                     "Gagal mengekspor buku EPUB: ");
}

}  // namespace tarvo::office
