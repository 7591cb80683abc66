// The call frame of the studio builtins: every handler reads its arguments
// first (a missing required one fails before any lock), then runs its step
// on the studio with the registry lock held for the whole step:
//   look the id up, or fail with "Studio '{}' tidak ditemukan";
//   run the step, which takes the sections it needs and builds the result;
//   a step that fails gives its message as a runtime error at the call.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/builtin.hpp"
#include "runtime/control_flow.hpp"
#include "web/broadcast/registry.hpp"
#include "web/broadcast/studio_args.hpp"

namespace tarvo {

// What a step that can fail gives: the result, or the message of its failure.
using StepResult = Result<Value, std::string>;

// The failure of a call that passes fewer than `needed` arguments.
Result<Unit, ControlFlow> require_arguments(std::span<const Value> args, size_t needed, std::string_view message,
                                            Span span);

ErrValue<ControlFlow> studio_not_found(std::string_view studio_id, Span span);

// Runs `step(BroadcastStudio&)` on the studio `studio_id` under the registry
// lock; `step` gives a Value, or a StepResult when it can fail.
template <class Step>
EvalResult studio_call(const CallContext& cx, std::string_view studio_id, Step&& step) {
    return studio_registry().with_studio(studio_id, [&](BroadcastStudio* studio) -> EvalResult {
        if (!studio) return studio_not_found(studio_id, cx.span);
        if constexpr (std::is_same_v<std::invoke_result_t<Step, BroadcastStudio&>, StepResult>) {
            StepResult r = step(*studio);
            if (!r.is_ok()) return runtime_err(r.release_error(), cx.span);
            return r.release_value();
        } else {
            return step(*studio);
        }
    });
}

}  // namespace tarvo
