#include "stdlib/runtime_hooks.hpp"

#include "stdlib/concurrency/handle_methods.hpp"
#include "sys/c_union_call.hpp"
#include "sys/c_values.hpp"

namespace tarvo {

void install_runtime_hooks(RuntimeHooks& hooks) {
    hooks.handle_method = call_handle_method;
    hooks.channel_loop = execute_channel_loop;
    hooks.call_map = call_c_union_definition;
    hooks.c_field_number = c_struct_field_number;
}

}  // namespace tarvo
