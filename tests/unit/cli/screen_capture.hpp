// What a command printed on its two streams, and its exit status.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace tarvo::testing_support {

struct CapturedScreen {
    int code = 0;
    std::string out, err;
};

// Runs `fn(out, err)` on two memory streams.
template <typename F>
CapturedScreen capture_screen(F fn) {
    CapturedScreen s;
    char *out_buf = nullptr, *err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* out = open_memstream(&out_buf, &out_len);
    FILE* err = open_memstream(&err_buf, &err_len);
    s.code = fn(out, err);
    fclose(out);
    fclose(err);
    s.out.assign(out_buf, out_len);
    s.err.assign(err_buf, err_len);
    free(out_buf);
    free(err_buf);
    return s;
}

}  // namespace tarvo::testing_support
