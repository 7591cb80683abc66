// `lsp`: the language server's first point of contact.  It announces itself and
// reads standard input to its end without answering.
#pragma once

#include <cstdio>

namespace tarvo {

void lsp_serve_stdio(std::FILE* input = stdin);

}  // namespace tarvo
