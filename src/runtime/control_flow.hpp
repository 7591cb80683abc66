// ControlFlow: the failing half of every evaluation result.  It carries the two
// kinds of error (syntax and runtime, with their position) and the three
// non-local exits (kembalikan, berhenti, lanjut), which travel outward like
// errors until a function call or a loop consumes them.
//
// The exits are on the hot path (every `kembalikan` and every `berhenti` in a
// loop), so they allocate nothing: only an error boxes its message and
// position.  A ControlFlow is 32 bytes; EvalResult is the result type of every
// step of the interpreter and of every builtin handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lang/span.hpp"
#include "runtime/value.hpp"

namespace tarvo {

enum class ControlFlowKind : uint8_t { Sintaks, Runtime, Kembalikan, Berhenti, Lanjut };

class ControlFlow {
public:
    // `source` names the text the position is in (see Span::source).
    static ControlFlow sintaks(std::string pesan, uint64_t baris, uint64_t kolom, uint32_t source = 0) {
        return ControlFlow(ControlFlowKind::Sintaks, std::move(pesan), baris, kolom, source);
    }
    static ControlFlow runtime(std::string pesan, uint64_t baris, uint64_t kolom, uint32_t source = 0) {
        return ControlFlow(ControlFlowKind::Runtime, std::move(pesan), baris, kolom, source);
    }
    static ControlFlow kembalikan(Value v) noexcept {
        ControlFlow cf(ControlFlowKind::Kembalikan);
        cf.returned_ = std::move(v);
        return cf;
    }
    static ControlFlow berhenti() noexcept { return ControlFlow(ControlFlowKind::Berhenti); }
    static ControlFlow lanjut() noexcept { return ControlFlow(ControlFlowKind::Lanjut); }
    static ControlFlow from_syntax_error(SyntaxError e, uint32_t source = 0) {
        return sintaks(std::move(e.pesan), e.baris, e.kolom, source);
    }

    ControlFlow(const ControlFlow& o)
        : kind_(o.kind_), returned_(o.returned_),
          error_(o.error_ ? std::make_unique<ErrorDetail>(*o.error_) : nullptr) {}
    ControlFlow(ControlFlow&&) noexcept = default;
    ControlFlow& operator=(const ControlFlow& o) {
        if (this != &o) *this = ControlFlow(o);
        return *this;
    }
    ControlFlow& operator=(ControlFlow&&) noexcept = default;

    ControlFlowKind kind() const noexcept { return kind_; }
    // Sintaks or Runtime: the two variants that carry a message and a position.
    bool is_error() const noexcept { return error_ != nullptr; }
    bool is_runtime() const noexcept { return kind_ == ControlFlowKind::Runtime; }
    bool is_sintaks() const noexcept { return kind_ == ControlFlowKind::Sintaks; }
    bool is_kembalikan() const noexcept { return kind_ == ControlFlowKind::Kembalikan; }
    bool is_berhenti() const noexcept { return kind_ == ControlFlowKind::Berhenti; }
    bool is_lanjut() const noexcept { return kind_ == ControlFlowKind::Lanjut; }

    // Only for errors (is_error()).
    const std::string& pesan() const noexcept { return error_->pesan; }
    uint64_t baris() const noexcept { return error_->baris; }
    uint64_t kolom() const noexcept { return error_->kolom; }
    // The text the position is in: 0 for the text at hand, otherwise a
    // registered module file (see Span::source).
    uint32_t source() const noexcept { return error_->source; }
    // Only for Kembalikan.
    const Value& returned_value() const& noexcept { return returned_; }
    Value take_returned_value() noexcept { return std::move(returned_); }

private:
    struct ErrorDetail {
        std::string pesan;
        uint64_t baris;
        uint64_t kolom;
        uint32_t source;
    };

    explicit ControlFlow(ControlFlowKind k) noexcept : kind_(k) {}
    ControlFlow(ControlFlowKind k, std::string pesan, uint64_t baris, uint64_t kolom, uint32_t source)
        : kind_(k), error_(std::make_unique<ErrorDetail>(ErrorDetail{std::move(pesan), baris, kolom, source})) {}

    ControlFlowKind kind_;
    Value returned_;
    std::unique_ptr<ErrorDetail> error_;
};

// The result of every evaluation step and of every builtin handler.
using EvalResult = Result<Value, ControlFlow>;

// A Runtime error at the span's position.  Callers format the text first.
inline ControlFlow runtime_error_new(std::string pesan, Span span) {
    return ControlFlow::runtime(std::move(pesan), span.line, span.column, span.source);
}
inline ControlFlow runtime_error_at(std::string pesan, uint64_t baris, uint64_t kolom) {
    return ControlFlow::runtime(std::move(pesan), baris, kolom);
}
// The same, ready to return from a function that gives a Result:
//   return runtime_err("Alamat memori harus berupa angka", span);
inline ErrValue<ControlFlow> runtime_err(std::string pesan, Span span) {
    return ErrValue<ControlFlow>{runtime_error_new(std::move(pesan), span)};
}

// "Galat Runtime [baris 3, kolom 7]: pesan", "Pernyataan 'berhenti' di luar perulangan", ...
std::string control_flow_display_fmt(const ControlFlow& cf);
// Runtime { pesan: "x", baris: 3, kolom: 7 }, Kembalikan(Angka(5)), Berhenti, Lanjut.
std::string control_flow_debug_fmt(const ControlFlow& cf);
// The message a caught or pending failure is known by: `pesan` for errors, the
// display text for a stray exit.
std::string control_flow_message(const ControlFlow& cf);

}  // namespace tarvo
