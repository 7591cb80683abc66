/*
 * Tests call_c_function through the FFI registry of the process runtime. declare imports C
 * prototypes into that registry, and call looks a function up by name and turns its result or
 * error into a string to compare. The tests cover math and string functions, wrong argument
 * counts, undeclared names, symbols that no library has, and the default results given when a
 * declaration or an argument falls outside the supported shapes. The registry belongs to the
 * process runtime, so names declared here are visible to later calls in any test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "ffi/c_calls.hpp"
#include "ffi/c_decl_reader.hpp"
#include "ffi/ffi_registry.hpp"
#include "runtime/runtime.hpp"
#include "sys/c_layout.hpp"

using namespace tarvo;

namespace {

// Holds the registry lock for the whole call. An error becomes its display text. A text result is
// wrapped in single quotes, so a text result such as 'ffi_result' can be told apart from a
// number's display.
std::string call(const char* name, std::vector<Value> args) {
    FfiRegistryLock registry = lock_ffi_registry(process_runtime());
    EvalResult r = call_c_function(*registry, name, args);
    if (r.is_err()) return control_flow_display_fmt(r.error());
    return r.value().is_text() ? "'" + std::string(r.value().as_text()) + "'" : value_to_display_string(r.value());
}

// The returned header summary is discarded: only the registration into the shared registry matters
// here.
void declare(const char* header) {
    FfiRegistryLock registry = lock_ffi_registry(process_runtime());
    (void)import_c_declarations(*registry, c_layouts(process_runtime()), header);
}

Value num(double d) { return Value::number(d); }
Value txt(const char* s) { return Value::text(s); }

}  // namespace

TEST(CCalls, WellKnownFunctions) {
    // sqrt, abs, pow, hypot and strlen are called below without being declared in this test; the
    // rest need these prototypes.
    declare("double sin(double); double floor(double); double atan2(double, double); int strcmp(const char*, "
            "const char*); int getpid(void); double log(double);");
    EXPECT_EQ(call("sqrt", {num(2)}), "1.4142135623730951");
    // A text argument for a double parameter gives 0; the text "2" is not read as a number.
    EXPECT_EQ(call("sqrt", {txt("2")}), "0");
    // -3.7 is truncated toward zero to -3 before the int call, then made absolute.
    EXPECT_EQ(call("abs", {num(-3.7)}), "3");
    EXPECT_EQ(call("abs", {num(1e20)}), "2147483647");  // clamped to the C int range first
    EXPECT_EQ(call("pow", {num(2), num(10)}), "1024");
    // A text exponent gives 1 rather than an error.
    EXPECT_EQ(call("pow", {num(2), txt("x")}), "1");
    EXPECT_EQ(call("hypot", {num(3), num(4)}), "5");
    EXPECT_EQ(call("atan2", {num(0), num(-1)}), "3.141592653589793");
    EXPECT_EQ(call("floor", {num(-1.5)}), "-2");
    EXPECT_EQ(call("log", {num(1)}), "0");
    EXPECT_EQ(call("sin", {num(0)}), "0");
    EXPECT_EQ(call("strlen", {txt("hello")}), "5");
    EXPECT_EQ(call("strlen", {num(5)}), "0");
    // Text that holds an embedded NUL byte gives 0, not the length 2 up to the NUL.
    EXPECT_EQ(call("strlen", {Value::text(std::string("ab\0cd", 5))}), "0");
    // Only the sign of the comparison is expected: -1, 0 or 1.
    EXPECT_EQ(call("strcmp", {txt("ab"), txt("abc")}), "-1");
    EXPECT_EQ(call("strcmp", {txt("b"), txt("a")}), "1");
    EXPECT_EQ(call("strcmp", {txt("sama"), txt("sama")}), "0");
    EXPECT_EQ(call("strcmp", {txt("\xff"), txt("a")}), "1");  // bytes compare unsigned
    // A number where a string is expected gives 0.
    EXPECT_EQ(call("strcmp", {num(1), txt("a")}), "0");
    // The call returns the pid of the test process itself, so the function runs in-process.
    EXPECT_EQ(call("getpid", {}), std::to_string(::getpid()));
}

TEST(CCalls, DeclarationAndArgumentErrors) {
    EXPECT_EQ(call("uji_tidak_dideklarasikan", {}),
              "Galat Runtime [baris 1, kolom 1]: Fungsi FFI eksternal 'uji_tidak_dideklarasikan' belum dideklarasikan");
    // pow needs exactly two arguments, and one argument is reported as an error rather than
    // padded.
    EXPECT_EQ(call("pow", {num(1)}),
              "Galat Runtime [baris 1, kolom 1]: FFI pow: Jumlah argumen tidak sesuai. Diharapkan 2, ditemukan 1");
}

TEST(CCalls, OtherFunctionsTakeTheThreeShapes) {
    declare("double cbrt(double x); double fmax(double a, double b); int toupper(int c); "
            "int isdigit(int c); char *getenv(const char *name); void *uji_handle(void); "
            "int uji_foo(int x); double copysign(double, double); int atoi(const char *s); double ldexp(double, int);");
    EXPECT_EQ(call("cbrt", {num(-8)}), "-2");
    EXPECT_EQ(call("fmax", {num(2), num(9)}), "9");
    EXPECT_EQ(call("copysign", {num(3), num(-0.0)}), "-3");
    EXPECT_EQ(call("toupper", {num(97)}), "65");
    // 97.9 is truncated to 97 before toupper runs, so the result is 'A' (65).
    EXPECT_EQ(call("toupper", {num(97.9)}), "65");
    EXPECT_EQ(call("isdigit", {num(65)}), "0");
    // A declaration or arguments outside the shapes: the default by return type.
    EXPECT_EQ(call("getenv", {txt("HOME")}), "'ffi_result'");
    EXPECT_EQ(call("toupper", {txt("a")}), "0");
    EXPECT_EQ(call("cbrt", {Value::boolean(true)}), "0");
    // A parameter declared as a pointer or another class is never passed a
    // number: the call would hand the library a made-up address.
    EXPECT_EQ(call("atoi", {num(12)}), "0");
    EXPECT_EQ(call("ldexp", {num(1), num(3)}), "0");
    // No library has the symbol.
    EXPECT_EQ(call("uji_foo", {num(3)}),
              "Galat Runtime [baris 1, kolom 1]: FFI uji_foo: Simbol 'uji_foo' tidak ditemukan di 'libm.so.6' "
              "maupun 'libc.so.6'");
    // A function with no parameters and a void* return fails the same way when its symbol is
    // missing.
    EXPECT_EQ(call("uji_handle", {}),
              "Galat Runtime [baris 1, kolom 1]: FFI uji_handle: Simbol 'uji_handle' tidak ditemukan di "
              "'libm.so.6' maupun 'libc.so.6'");
}
