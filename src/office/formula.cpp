// The formula evaluator.  A formula is parsed whole into a small tree first,
// so that a text that is no expression fails as such before anything is
// evaluated; then the tree is evaluated.  A call's arguments stay text until
// the function reads them: each function decides which arguments are ranges,
// which are operands and which are evaluated at all (IF evaluates one branch).
//
// Numbers taken from values: a Number is itself, a Text counts when it is
// number text as a whole, anything else counts 0, or 1 as a period count of
// PMT.  "#DIV/0!" and "#N/A" met as an operand of an operator are the result.
#include "office/formula.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/stack_guard.hpp"
#include "base/unicode_case.hpp"
#include "base/utf8.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

using FormulaResult = Result<CellValue, std::string>;

// Internal error meaning "this text is no form the evaluator knows"; the
// formula being evaluated turns it into "Rumus tidak didukung: " and its text.
const std::string kFormulaNoForm;
// Bounds two depths: the parser's nesting of unary signs and parentheses (each "(" passes through
// unary again), and the nesting of formula_evaluate_text calls through referenced formula cells
// and "=" operands. Either limit, like a nearly exhausted stack, gives kFormulaTooDeep.
constexpr size_t kFormulaMaxDepth = 10000;
const char* const kFormulaTooDeep = "Rumus terlalu dalam bertingkat";

// A name outside this list fails at parse time, before anything is evaluated. formula_call
// dispatches on the same upper-case names, and a listed name given too few arguments falls through
// to the no-form error there.
constexpr std::string_view kFormulaFunctions[] = {"SUM",    "AVERAGE", "MIN",   "MAX",   "COUNT", "IF",
                                                  "VLOOKUP", "CONCAT", "UPPER", "LOWER", "TRIM",  "LEN",
                                                  "ABS",    "ROUND",   "PMT",   "NOW",   "TODAY"};

// Only these two texts propagate through operators; a text literal written as "#N/A" in the
// formula counts the same as one produced by a lookup.
bool formula_is_error_text(const CellValue& v) {
    return v.kind == CellValue::Kind::Text && (v.text == "#DIV/0!" || v.text == "#N/A");
}

double formula_number_or(const CellValue& v, double fallback) { return cell_value_as_number(v).value_or(fallback); }

// ASCII-only tests: no byte of a multi-byte UTF-8 character passes them, so a non-ASCII letter
// outside quotes makes primary fail.
bool formula_is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool formula_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool formula_is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters change, so function names and VLOOKUP's text matching ignore case for ASCII
// letters only.
std::string formula_ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// One node of a parsed expression.
struct FormulaNode {
    // Literal, Reference and Call are leaves; Negate and Identity use `left` only; the rest use
    // both children.
    enum class Op : uint8_t { Literal, Reference, Call, Negate, Identity, Add, Sub, Mul, Div, Join, Eq, Ne, Lt, Gt, Le, Ge };
    Op op = Op::Literal;
    CellValue literal;
    // `ref` is set only for Reference nodes, `literal` only for Literal nodes.
    CellKey ref{};
    std::string name;       // a call's function, upper case
    // Views the parser's source text, so that text must live until the tree is evaluated;
    // formula_evaluate_text parses and evaluates within one call on the caller's text.
    std::string_view args;  // a call's argument text, inside the parentheses
    // Indices into the parser's node vector, -1 when absent; children are added before their
    // parent, so they have lower indices.
    int left = -1;
    int right = -1;
};

// Recursive descent over one formula text; `nodes` keeps the tree, the root
// last.  On failure `error` is kFormulaNoForm or a reference's own error.
class FormulaParser {
public:
    // The source is viewed, not copied; it must outlive the parser and its nodes, whose call
    // arguments view it.
    explicit FormulaParser(std::string_view src) : src_(src) {}

    // Parses one whole expression; text left after it, as in "1 2", fails. Returns the first error
    // or nullopt, and sets root() only on success.
    std::optional<std::string> parse() {
        const int root = comparison();
        skip_space();
        if (!error_ && pos_ != src_.size()) error_ = kFormulaNoForm;
        if (error_) return error_;
        root_ = root;
        return std::nullopt;
    }
    const std::vector<FormulaNode>& nodes() const { return nodes_; }
    int root() const { return root_; }

private:
    void skip_space() {
        while (pos_ < src_.size() && formula_is_space(src_[pos_])) ++pos_;
    }
    // Skips blanks even when the token does not match, and consumes the token only on a match, so
    // level() can try operators in turn.
    bool take(std::string_view token) {
        skip_space();
        if (src_.substr(pos_, token.size()) != token) return false;
        pos_ += token.size();
        return true;
    }
    // Returns the new node's index; the root, added last, ends the vector.
    int add(FormulaNode node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }
    int binary(FormulaNode::Op op, int left, int right) {
        FormulaNode node;
        node.op = op;
        node.left = left;
        node.right = right;
        return add(std::move(node));
    }
    // Keeps only the first error. The -1 returned may become a child of nodes built afterwards,
    // but parse() then reports the error and the tree is never evaluated.
    int fail(std::string error = kFormulaNoForm) {
        if (!error_) error_ = std::move(error);
        return -1;
    }

    // One level of left-associative binary operators over the next level;
    // longer operators are listed before their prefixes.
    int level(int (FormulaParser::*next)(), std::initializer_list<std::pair<std::string_view, FormulaNode::Op>> ops) {
        // `next` parses the tighter-binding level; each operator found makes the tree so far its
        // left child, so 1-2-3 becomes (1-2)-3.
        int left = (this->*next)();
        while (!error_) {
            const auto op = std::find_if(ops.begin(), ops.end(), [&](const auto& o) { return take(o.first); });
            if (op == ops.end()) break;
            const int right = (this->*next)();
            left = binary(op->second, left, right);
        }
        return left;
    }
    // Lowest precedence: in 1+2&3<4 the sum binds first, then the join, then the comparison.
    int comparison() {
        using Op = FormulaNode::Op;
        return level(&FormulaParser::join,
                     {{"<=", Op::Le}, {">=", Op::Ge}, {"<>", Op::Ne}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}});
    }
    int join() { return level(&FormulaParser::sum, {{"&", FormulaNode::Op::Join}}); }
    int sum() { return level(&FormulaParser::product, {{"+", FormulaNode::Op::Add}, {"-", FormulaNode::Op::Sub}}); }
    int product() { return level(&FormulaParser::unary, {{"*", FormulaNode::Op::Mul}, {"/", FormulaNode::Op::Div}}); }
    // depth_ counts nested unary calls, which also grow by one for each parenthesis since primary
    // re-enters comparison; operator chains such as 1+1+1 loop in level() instead and do not
    // count.
    int unary() {
        if (++depth_ > kFormulaMaxDepth || stack_nearly_exhausted()) return fail(kFormulaTooDeep);
        int result;
        // "--1" nests as Negate(Negate(1)); the operand is parsed before its node is added.
        if (take("-")) result = binary(FormulaNode::Op::Negate, unary(), -1);
        else if (take("+")) result = binary(FormulaNode::Op::Identity, unary(), -1);
        else result = primary();
        --depth_;
        return result;
    }
    int primary() {
        skip_space();
        if (error_ || pos_ >= src_.size()) return fail();
        const char c = src_[pos_];
        // Parentheses add no node; the inner expression's index stands in their place.
        if (c == '(') {
            ++pos_;
            const int inner = comparison();
            if (!take(")")) return fail();
            return inner;
        }
        if (c == '"') return text_literal();
        if (formula_is_digit(c) || c == '.') return number_literal();
        if (formula_is_letter(c)) return name_or_reference();
        return fail();
    }
    // A doubled quote inside is one quote character: "say ""hi""" reads as say "hi". A literal
    // without its closing quote fails.
    int text_literal() {
        std::string text;
        for (++pos_; pos_ < src_.size(); ++pos_) {
            if (src_[pos_] != '"') {
                text += src_[pos_];
            } else if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '"') {
                text += '"';
                ++pos_;
            } else {
                ++pos_;
                FormulaNode node;
                node.literal = cell_text(std::move(text));
                return add(std::move(node));
            }
        }
        return fail();
    }
    // Digits and dots are taken greedily and parse_number_text judges them, so "1.2.3" fails. An
    // "e" belongs to the number only with digits after it, so in "2e" the number ends at the "e"
    // and the leftover text fails the parse.
    int number_literal() {
        const size_t start = pos_;
        while (pos_ < src_.size() && (formula_is_digit(src_[pos_]) || src_[pos_] == '.')) ++pos_;
        if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
            size_t e = pos_ + 1;
            if (e < src_.size() && (src_[e] == '+' || src_[e] == '-')) ++e;
            if (e < src_.size() && formula_is_digit(src_[e])) {
                pos_ = e;
                while (pos_ < src_.size() && formula_is_digit(src_[pos_])) ++pos_;
            }
        }
        const auto number = parse_number_text(src_.substr(start, pos_ - start));
        if (!number) return fail();
        FormulaNode node;
        node.literal = cell_number(*number);
        return add(std::move(node));
    }
    // Letters followed by digits form a reference, whose own parse error is kept; letters alone
    // must be a listed function name followed directly by "(", so a space before it, or a bare
    // word such as TRUE, fails.
    int name_or_reference() {
        const size_t start = pos_;
        while (pos_ < src_.size() && formula_is_letter(src_[pos_])) ++pos_;
        const size_t letters_end = pos_;
        while (pos_ < src_.size() && formula_is_digit(src_[pos_])) ++pos_;
        if (pos_ > letters_end) {
            auto key = parse_cell_reference(src_.substr(start, pos_ - start));
            if (!key) return fail(key.release_error());
            FormulaNode node;
            node.op = FormulaNode::Op::Reference;
            node.ref = key.value();
            return add(std::move(node));
        }
        FormulaNode node;
        node.op = FormulaNode::Op::Call;
        node.name = formula_ascii_upper(src_.substr(start, letters_end - start));
        if (pos_ >= src_.size() || src_[pos_] != '(' ||
            std::find(std::begin(kFormulaFunctions), std::end(kFormulaFunctions), node.name) ==
                std::end(kFormulaFunctions))
            return fail();
        // The call ends at the parenthesis that closes its own, quotes and
        // nested parentheses skipped.
        const size_t open = pos_;
        // The scan starts on the opening parenthesis, which raises depth to 1; a doubled quote
        // toggles twice and so leaves the state unchanged.
        int depth = 0;
        bool quoted = false;
        for (; pos_ < src_.size(); ++pos_) {
            const char ch = src_[pos_];
            if (ch == '"') quoted = !quoted;
            else if (quoted) continue;
            else if (ch == '(') ++depth;
            else if (ch == ')' && --depth == 0) break;
        }
        // No closing parenthesis: the call fails.
        if (pos_ >= src_.size()) return fail();
        // The arguments are not parsed here; formula_call reads them only when the function needs
        // them, so a bad argument in an IF branch that is not taken never fails.
        node.args = src_.substr(open + 1, pos_ - open - 1);
        ++pos_;
        return add(std::move(node));
    }

    std::string_view src_;
    size_t pos_ = 0;
    // Current nesting of unary(), checked against kFormulaMaxDepth.
    size_t depth_ = 0;
    std::vector<FormulaNode> nodes_;
    // Once set, level() stops looping and primary() fails at once.
    std::optional<std::string> error_;
    int root_ = -1;
};

// What one evaluation carries: the cells whose formulas are being evaluated
// (to find cycles) and the values of those already done.
struct FormulaContext {
    // Lives for one xlsx_evaluate_formula call only.
    const Worksheet& sheet;
    // Stack of cells whose formulas are under evaluation, innermost last; meeting one of them
    // again is a cycle.
    std::vector<CellKey> active;
    // Successful values of formula cells, so a cell read many times, as by overlapping ranges, is
    // evaluated once per top-level formula.
    CellMap<CellValue> done;
    // Nesting of formula_evaluate_text calls, limited by kFormulaMaxDepth.
    size_t depth = 0;
};

FormulaResult formula_evaluate_text(FormulaContext& ctx, std::string_view formula);

// The value of a cell as a formula sees it: a stored formula is evaluated.
FormulaResult formula_cell(FormulaContext& ctx, CellKey key) {
    const CellValue& stored = worksheet_get_cell(ctx.sheet, key.first, key.second);
    // A non-formula value is returned as stored, whatever its kind.
    if (stored.kind != CellValue::Kind::Formula) return stored;
    if (const auto found = ctx.done.find(key); found != ctx.done.end()) return found->second;
    // With A1 holding =B1 and B1 holding =A1, evaluating A1 pushes A1, B1 pushes B1, and B1's
    // reference finds A1 still active.
    if (std::find(ctx.active.begin(), ctx.active.end(), key) != ctx.active.end())
        return Err("Referensi melingkar pada sel " + cell_reference_text(key.first, key.second));
    ctx.active.push_back(key);
    // The leading "=" is for formula_evaluate_text, which strips any number of them, so a stored
    // text with or without one reads the same.
    FormulaResult result = formula_evaluate_text(ctx, "=" + stored.text);
    ctx.active.pop_back();
    // Only successes are kept; a failing cell is evaluated again at each reference and fails
    // again.
    if (result) ctx.done.emplace(key, result.value());
    return result;
}

FormulaResult formula_evaluate_node(FormulaContext& ctx, const std::vector<FormulaNode>& nodes, int index);
FormulaResult formula_call(FormulaContext& ctx, const std::string& name, std::string_view args);

// An argument: number text, a reference, a nested "=" formula, an
// expression, or else the text itself without its outer double quotes.
FormulaResult formula_operand(FormulaContext& ctx, std::string_view text) {
    // The order of tries matters: number text wins over anything else, then a single reference,
    // then a nested "=" formula, then an expression.
    const std::string_view s = trim_white_space(text);
    if (const auto number = parse_number_text(s)) return cell_number(*number);
    if (auto key = parse_cell_reference(s)) return formula_cell(ctx, key.value());
    if (!s.empty() && s.front() == '=') return formula_evaluate_text(ctx, s);
    FormulaParser parser(s);
    // parse() returns no error on success. Any parse failure, even a bad reference or too deep a
    // nesting, makes the argument text, so a bare word such as TRUE or hello world is read as that
    // text.
    if (!s.empty() && !parser.parse()) return formula_evaluate_node(ctx, parser.nodes(), parser.root());
    std::string_view inner = s;
    while (!inner.empty() && inner.front() == '"') inner.remove_prefix(1);
    while (!inner.empty() && inner.back() == '"') inner.remove_suffix(1);
    return cell_text(std::string(inner));
}

// = and <> compare numerically when both sides read as numbers (so the text "1" equals 1),
// otherwise by string form with case kept; the ordering operators compare numbers only, a
// non-numeric side counting 0, so "abc"<1 is true.
bool formula_compare(FormulaNode::Op op, const CellValue& a, const CellValue& b) {
    if (op == FormulaNode::Op::Eq || op == FormulaNode::Op::Ne) {
        const auto x = cell_value_as_number(a);
        const auto y = cell_value_as_number(b);
        const bool equal = x && y ? *x == *y : cell_value_to_string(a) == cell_value_to_string(b);
        return op == FormulaNode::Op::Eq ? equal : !equal;
    }
    const double x = formula_number_or(a, 0);
    const double y = formula_number_or(b, 0);
    switch (op) {
        case FormulaNode::Op::Lt: return x < y;
        case FormulaNode::Op::Gt: return x > y;
        case FormulaNode::Op::Le: return x <= y;
        default: return x >= y;
    }
}

FormulaResult formula_evaluate_node(FormulaContext& ctx, const std::vector<FormulaNode>& nodes, int index) {
    const FormulaNode& node = nodes[static_cast<size_t>(index)];
    using Op = FormulaNode::Op;
    switch (node.op) {
        case Op::Literal: return node.literal;
        case Op::Reference: return formula_cell(ctx, node.ref);
        case Op::Call: return formula_call(ctx, node.name, node.args);
        default: break;
    }
    // A long chain of operators parses without recursion into a tree as deep
    // as the chain is long; walking it must not run the stack out.
    if (stack_nearly_exhausted()) return Err(std::string(kFormulaTooDeep));
    // TRY returns a failing child's error at once.
    const CellValue a = TRY(formula_evaluate_node(ctx, nodes, node.left));
    // An error text on the left is the result and the right side is never evaluated, so 1/0+A1
    // gives "#DIV/0!" without reading A1.
    if (formula_is_error_text(a)) return a;
    if (node.op == Op::Negate) return cell_number(-formula_number_or(a, 0));
    if (node.op == Op::Identity) return cell_number(formula_number_or(a, 0));
    const CellValue b = TRY(formula_evaluate_node(ctx, nodes, node.right));
    if (formula_is_error_text(b)) return b;
    const double x = formula_number_or(a, 0);
    const double y = formula_number_or(b, 0);
    switch (node.op) {
        case Op::Add: return cell_number(x + y);
        case Op::Sub: return cell_number(x - y);
        case Op::Mul: return cell_number(x * y);
        // A divisor that is 0, -0 or non-numeric text gives the text "#DIV/0!", as 1/"abc" does.
        case Op::Div: return y == 0 ? cell_text("#DIV/0!") : cell_number(x / y);
        case Op::Join: return cell_text(cell_value_to_string(a) + cell_value_to_string(b));
        // Every operator not handled above is a comparison, giving a Bool.
        default: return cell_bool(formula_compare(node.op, a, b));
    }
}

// The two corners of a range text such as A1:B3 (pieces past the second
// colon are ignored).
Result<std::pair<CellKey, CellKey>, std::string> formula_parse_range(std::string_view text) {
    // Precondition: the text holds a colon, which both callers check. "A1:B3:C4" gives A1 and B3.
    const size_t colon = text.find(':');
    const size_t second_end = text.find(':', colon + 1);
    const CellKey a = TRY(parse_cell_reference(text.substr(0, colon)));
    const CellKey b = TRY(parse_cell_reference(text.substr(colon + 1, second_end - colon - 1)));
    return std::pair{a, b};
}

// The positions of rows r1..r2 and columns c1..c2 in reading order.  A block
// larger than the sheet's content gives only its stored cells instead of
// every empty position; `all` tells which of the two the list holds.
std::vector<CellKey> formula_block_keys(const Worksheet& sheet, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2,
                                        bool& all) {
    std::vector<CellKey> keys;
    // An inverted block is reported as all positions, which are none.
    if (r1 > r2 || c1 > c2) {
        all = true;
        return keys;
    }
    // Computed in double, since the product of two 32-bit spans can pass 64 bits.
    const double area = (static_cast<double>(r2) - r1 + 1) * (static_cast<double>(c2) - c1 + 1);
    // Positions are listed only when there are no more of them than stored cells: with 10 stored
    // cells, A1:B3 lists its 6 positions, while A1:Z100 lists just the stored cells inside it.
    all = area <= static_cast<double>(sheet.cells.size());
    if (all) {
        // 64-bit counters so the loop ends even when r2 or c2 is the largest uint32_t.
        for (uint64_t r = r1; r <= r2; ++r)
            for (uint64_t c = c1; c <= c2; ++c) keys.emplace_back(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
    } else {
        for (const auto& [key, value] : sheet.cells)
            if (key.first >= r1 && key.first <= r2 && key.second >= c1 && key.second <= c2) keys.push_back(key);
        // A key is (row, column), so sorting gives reading order whatever order the map iterates
        // in.
        std::sort(keys.begin(), keys.end());
    }
    return keys;
}

// The numbers of a range (A1:B3, corners in any order) or of a list of
// references (A1,C2), in reading order; other values are skipped.
Result<std::vector<double>, std::string> formula_range_numbers(FormulaContext& ctx, std::string_view arg) {
    std::vector<CellKey> keys;
    if (arg.find(':') != std::string_view::npos) {
        // Corners are ordered with min/max, so B3:A1 covers the same block as A1:B3.
        const auto [a, b] = TRY(formula_parse_range(arg));
        bool all = false;
        keys = formula_block_keys(ctx.sheet, std::min(a.first, b.first), std::max(a.first, b.first),
                                  std::min(a.second, b.second), std::max(a.second, b.second), all);
    } else {
        // Without a colon, each comma-separated piece must be a reference: SUM(A1,5) fails with
        // the reference error, and so does SUM(A1+1).
        size_t start = 0;
        while (true) {
            const size_t comma = arg.find(',', start);
            keys.push_back(TRY(parse_cell_reference(trim_white_space(arg.substr(start, comma - start)))));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    std::vector<double> numbers;
    for (const CellKey& key : keys) {
        // Formula cells are evaluated; one failing cell fails the whole call, and values
        // cell_value_as_number cannot read are skipped.
        const CellValue value = TRY(formula_cell(ctx, key));
        if (const auto n = cell_value_as_number(value)) numbers.push_back(*n);
    }
    return numbers;
}

FormulaResult formula_aggregate(FormulaContext& ctx, const std::string& name, std::string_view args) {
    const std::vector<double> numbers = TRY(formula_range_numbers(ctx, args));
    // COUNT counts only the readable numbers, not the cells.
    if (name == "COUNT") return cell_number(static_cast<double>(numbers.size()));
    if (name == "SUM" || name == "AVERAGE") {
        double sum = 0;
        for (double n : numbers) sum += n;
        if (name == "SUM") return cell_number(sum);
        // AVERAGE of no numbers is 0 rather than a division by zero.
        return cell_number(numbers.empty() ? 0 : sum / static_cast<double>(numbers.size()));
    }
    const bool min = name == "MIN";
    // NaN values are skipped; with no usable number `best` stays infinite and 0 is returned.
    double best = min ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (double n : numbers)
        if (!std::isnan(n)) best = min ? std::min(best, n) : std::max(best, n);
    return cell_number(std::isinf(best) ? 0 : best);
}

// The text TRUE in any ASCII case is true, other text only when it reads as a nonzero number;
// "FALSE", empty text and plain words are false.
bool formula_is_true(const CellValue& v) {
    if (v.kind == CellValue::Kind::Bool) return v.boolean;
    if (v.kind == CellValue::Kind::Text && v.text.size() == 4 && formula_ascii_upper(v.text) == "TRUE") return true;
    const auto n = cell_value_as_number(v);
    return n && *n != 0;
}

// Reads the raw argument text, never evaluated: an optional "+" then digits only, so "2" works
// while "2.0", "B1" or "1+1" fail. The value is checked after each digit so it stays within
// uint32_t.
std::optional<uint32_t> formula_parse_index(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (!formula_is_digit(c)) return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

FormulaResult formula_vlookup(FormulaContext& ctx, const std::vector<std::string>& args) {
    const auto index = formula_parse_index(args[2]);
    if (!index) return Err(std::string("Indeks kolom VLOOKUP harus angka"));
    // The table must be written as a range text; a reference to a cell holding one is not
    // followed.
    if (args[1].find(':') == std::string::npos) return Err(kFormulaNoForm);
    const auto [a, b] = TRY(formula_parse_range(args[1]));
    // Index 1 is the range's first column. The corners are not reordered here, so a range whose
    // second corner lies left of its first fails the next check for every index.
    const uint64_t target = static_cast<uint64_t>(*index) + a.second - 1;
    if (*index == 0 || target > b.second) return Err(std::string("Indeks kolom VLOOKUP di luar jangkauan rentang"));
    // The key is evaluated only after the range and index pass their checks.
    const CellValue key = TRY(formula_operand(ctx, args[0]));
    const auto key_number = cell_value_as_number(key);
    const std::string key_text = formula_ascii_upper(cell_value_to_string(key));
    // Exact match only: numerically when both read as numbers, otherwise by string form with ASCII
    // case ignored.
    const auto matches = [&](const CellValue& cell) {
        const auto n = cell_value_as_number(cell);
        return key_number && n ? *key_number == *n : formula_ascii_upper(cell_value_to_string(cell)) == key_text;
    };
    // The result is the target column's cell in the matching row, evaluated, even when it is
    // empty.
    const auto found = [&](uint64_t row) {
        return formula_cell(ctx, CellKey{static_cast<uint32_t>(row), static_cast<uint32_t>(target)});
    };
    bool all = false;
    // Only the first column of rows a.first..b.first is searched, top to bottom; if the first row
    // lies below the last, nothing is searched and the result is "#N/A".
    const std::vector<CellKey> keys = formula_block_keys(ctx.sheet, a.first, b.first, a.second, a.second, all);
    // When only stored cells are listed, a row skipped between them holds an
    // empty cell, which matches an empty key.
    const bool empty_matches = !all && matches(CellValue{});
    // `next` is the first row not yet passed; a gap between it and the next stored row is an empty
    // row. With an empty key, rows 1..9 and stored cells in rows 3 and 7, row 3 > next 1, so row 1
    // matches.
    uint64_t next = a.first;
    for (const CellKey& at : keys) {
        if (empty_matches && at.first > next) return found(next);
        if (matches(TRY(formula_cell(ctx, at)))) return found(at.first);
        next = static_cast<uint64_t>(at.first) + 1;
    }
    // Rows after the last stored cell, through b.first, are empty too, and the first of them
    // matches.
    if (empty_matches && next <= b.first) return found(next);
    // A failed lookup is a value, not an error.
    return cell_text("#N/A");
}

// Local time via POSIX localtime_r, as year-month-day, with hours and minutes added for NOW; the
// result is text, not a number.
std::string formula_clock_text(bool with_time) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string out = fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (with_time) out += fmt::format(" {:02}:{:02}", local.tm_hour, local.tm_min);
    return out;
}

FormulaResult formula_call(FormulaContext& ctx, const std::string& name, std::string_view args) {
    // Aggregates get the raw argument text, since formula_range_numbers reads the range or
    // reference list itself.
    if (name == "SUM" || name == "AVERAGE" || name == "MIN" || name == "MAX" || name == "COUNT")
        return formula_aggregate(ctx, name, args);
    if (name == "NOW" || name == "TODAY") {
        // Only empty parentheses pass: NOW( ) fails because its argument text is a space.
        if (!args.empty()) return Err(kFormulaNoForm);
        return cell_text(formula_clock_text(name == "NOW"));
    }
    // These take the whole argument text as one operand, commas included.
    if (name == "UPPER" || name == "LOWER" || name == "TRIM" || name == "LEN" || name == "ABS") {
        const CellValue v = TRY(formula_operand(ctx, args));
        if (name == "ABS") return cell_number(std::fabs(formula_number_or(v, 0)));
        const std::string text = cell_value_to_string(v);
        // Case mapping here is UTF-8 aware, unlike the ASCII upper-casing used for names and
        // lookups.
        if (name == "UPPER") return cell_text(utf8_to_upper(text));
        if (name == "LOWER") return cell_text(utf8_to_lower(text));
        if (name == "TRIM") return cell_text(std::string(trim_white_space(text)));
        // LEN is utf8_length of the value's string form.
        return cell_number(static_cast<double>(utf8_length(text)));
    }
    const std::vector<std::string> parts = split_function_arguments(args);
    if (name == "CONCAT") {
        std::string joined;
        // Operands are read left to right; the first error stops the join.
        for (const std::string& part : parts) joined += cell_value_to_string(TRY(formula_operand(ctx, part)));
        return cell_text(std::move(joined));
    }
    // Fewer than three arguments falls through to the no-form error; only the chosen branch is
    // evaluated and arguments past the third are ignored.
    if (name == "IF" && parts.size() >= 3) {
        const CellValue condition = TRY(formula_operand(ctx, parts[0]));
        return formula_operand(ctx, parts[formula_is_true(condition) ? 1 : 2]);
    }
    if (name == "VLOOKUP" && parts.size() >= 3) return formula_vlookup(ctx, parts);
    if (name == "ROUND" && parts.size() >= 2) {
        const double v = formula_number_or(TRY(formula_operand(ctx, parts[0])), 0);
        const double digits = formula_number_or(TRY(formula_operand(ctx, parts[1])), 0);
        // Digits are truncated toward zero and clamped to ±400, and a non-finite count rounds to
        // whole numbers. ROUND(1234.5, -2): factor 0.01, 12.345 rounds to 12, giving 1200.
        const double factor = std::isfinite(digits) ? std::pow(10.0, std::trunc(std::clamp(digits, -400.0, 400.0))) : 1;
        // A number too large to scale has no digits left to round, and one
        // rounded to a power of ten past every number is 0.
        if (factor == 0) return cell_number(0);
        if (std::isfinite(v) && !std::isfinite(v * factor)) return cell_number(v);
        return cell_number(std::round(v * factor) / factor);
    }
    if (name == "PMT" && parts.size() >= 3) {
        const double rate = formula_number_or(TRY(formula_operand(ctx, parts[0])), 0);
        const double periods = formula_number_or(TRY(formula_operand(ctx, parts[1])), 1);
        const double present = formula_number_or(TRY(formula_operand(ctx, parts[2])), 0);
        // With a zero rate the present value is spread evenly: PMT(0, 4, 100) is -25.
        if (rate == 0) return cell_number(-present / periods);
        // Otherwise -pv·r·g/(g-1) with g = (1+r)^n: PMT(0.1, 2, 100) has g = 1.21, giving
        // -12.1/0.21 ≈ -57.62. Arguments past the third are ignored.
        const double g = std::pow(1 + rate, periods);
        return cell_number(-g * (present * rate) / (g - 1));
    }
    // Reached by a listed function with too few arguments, such as IF(1,2); formula_evaluate_text
    // then names the formula in its message.
    return Err(kFormulaNoForm);
}

FormulaResult formula_evaluate_text(FormulaContext& ctx, std::string_view formula) {
    // Every path below decrements the counter again, so it measures only the current nesting.
    if (++ctx.depth > kFormulaMaxDepth || stack_nearly_exhausted()) {
        --ctx.depth;
        return Err(std::string(kFormulaTooDeep));
    }
    std::string_view t = trim_white_space(formula);
    while (!t.empty() && t.front() == '=') t.remove_prefix(1);
    FormulaParser parser(t);
    // The lambda gathers failure and success into one result so the depth is restored after
    // either.
    FormulaResult result = [&]() -> FormulaResult {
        if (auto error = parser.parse()) return Err(std::move(*error));
        return formula_evaluate_node(ctx, parser.nodes(), parser.root());
    }();
    --ctx.depth;
    // The no-form marker from any step below becomes a message naming this formula as given; the
    // innermost formula text to see it is the one named, such as a referenced cell's own formula.
    if (!result && result.error().empty()) return Err("Rumus tidak didukung: " + std::string(formula));
    return result;
}

}  // namespace

// Quote characters stay in the pieces, and a closing parenthesis never drives the depth below 0:
// "a,b", SUM(A1,B2) gives two pieces. An empty piece between commas is kept, so 1,,2 gives three.
std::vector<std::string> split_function_arguments(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    bool quoted = false;
    int depth = 0;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '(') ++depth;
        else if (!quoted && c == ')') depth = std::max(0, depth - 1);
        else if (!quoted && depth == 0 && c == ',') {
            pieces.emplace_back(trim_white_space(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty()) pieces.emplace_back(trim_white_space(current));
    return pieces;
}

Result<CellValue, std::string> xlsx_evaluate_formula(const Worksheet& sheet, std::string_view formula) {
    // A fresh context per call: remembered values and the cycle stack do not carry over to the
    // next formula.
    FormulaContext ctx{sheet, {}, {}, 0};
    return formula_evaluate_text(ctx, formula);
}

}  // namespace tarvo::office
