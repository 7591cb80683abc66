// ast BERKAS: the syntax tree of a source file, as the indented tree dump.  The
// file goes through the same front door as every other road (parse_source), so
// the tree shown is the one the interpreter and the compilers receive.
#include <cstdio>
#include <string>

#include "base/colour.hpp"
#include "cli/driver.hpp"
#include "cli/error_report.hpp"
#include "lang/ast.hpp"
#include "lang/parser.hpp"

namespace tarvo {

int command_ast(const std::string& path) {
    std::string source;
    if (!read_source_file_plain(path, source)) return 1;
    auto program = parse_source(source);
    if (program.is_err()) {
        print_error_report(render_syntax_error(program.error(), source));
        return 1;
    }
    std::string out = paint_for(stdout, "=== ABSTRACT SYNTAX TREE (AST) ===", TextStyle{Colour::BrightCyan, true});
    out.push_back('\n');
    out += dump_stmt_list(program.value().statements);
    out.push_back('\n');
    return write_dump_or_report(out) ? 0 : 1;
}

}  // namespace tarvo
