// The services that the evaluator reaches above its own layer without a
// builtin call: the methods of concurrency handles and the loop over a
// channel, C unions, C struct fields and layouts, and volatile memory (sys/),
// and the call of a C union definition (stdlib/c_union_call).
#include "stdlib/runtime_hooks.hpp"

#include "runtime/hooks.hpp"
#include "stdlib/c_union_call.hpp"
#include "stdlib/concurrency/handle_methods.hpp"
#include "sys/c_layout.hpp"
#include "sys/c_values.hpp"
#include "sys/raw_memory.hpp"

namespace tarvo {

void install_runtime_hooks() {
    RuntimeHooks& h = runtime_hooks();
    h.handle_method = call_handle_method;
    h.channel_loop = execute_channel_loop;
    h.c_union_member_read = c_union_member_read;
    h.c_union_member_write = c_union_member_write;
    h.c_struct_field_number = c_struct_field_number;
    h.register_struct_layout = register_struct_declaration_layout;
    h.volatile_read = volatile_read_value;
    h.volatile_write = volatile_write_value;
    h.call_c_union_definition = call_c_union_definition;
}

}  // namespace tarvo
