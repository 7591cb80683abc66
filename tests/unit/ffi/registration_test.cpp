/*
 * Checks how the C interop builtins are registered: every name in a group maps to the same handler
 * and arity as the group's first name, the volatile builtins come right after hapus_berkas in the
 * process runtime's entry order, and the volatile builtins refuse addresses that are not numbers.
 * Builtins are found and called through the testing_support helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../stdlib/builtin_call.hpp"

using namespace tarvo;

TEST(CInteropRegistration, AliasesShareHandlerAndArity) {
    using testing_support::builtin_named;
    struct Group {
        std::vector<const char*> names;
        // std::nullopt must match the registered arity exactly, just as a fixed count must.
        std::optional<uint32_t> arity;
    };
    const std::vector<Group> groups = {
        {{"sizeof", "ukuran_tipe", "ukuran_byte"}, 1},
        {{"alignof", "perataan_tipe"}, 1},
        {{"offsetof", "offset_field"}, 2},
        {{"_definisi_union_c"}, std::nullopt},
        {{"malloc", "alokasi_memori"}, 1},
        {{"calloc"}, 2},
        {{"realloc"}, 2},
        {{"free", "bebaskan_memori"}, 1},
        {{"memcpy"}, 3},
        {{"memmove"}, 3},
        {{"memset"}, 3},
        {{"memcmp"}, 3},
        {{"_deref_baca", "baca_ptr"}, std::nullopt},
        {{"_deref_tulis", "tulis_ptr"}, std::nullopt},
        {{"_alamat_dari", "alamat_dari"}, 1},
        {{"asm", "rakitan"}, std::nullopt},
        {{"kompilasi_elf_murni"}, std::nullopt},
        {{"impor_header_c", "urai_header_c"}, 1},
        {{"panggil_c"}, std::nullopt},
        {{"baca_volatil"}, 1},
        {{"tulis_volatil"}, 2},
    };
    for (const Group& g : groups) {
        for (const char* name : g.names) {
            // Each name is compared with the group's first, so a one-name group only checks its
            // arity.
            EXPECT_EQ(builtin_named(name).handler, builtin_named(g.names[0]).handler) << name;
            EXPECT_EQ(builtin_named(name).arity, g.arity) << name;
        }
    }
}

TEST(CInteropRegistration, VolatileEntryPointsSitInTheIoModule) {
    std::vector<std::string> names;
    for (const BuiltinEntry& e : process_runtime().builtins().entries()) names.push_back(symbol_name(e.symbol));
    // Index of a name in registration order, or the list's size when the name is absent.
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // Offsets 1, 2 and 3 from hapus_berkas pin baca_volatil, tulis_volatil and
    // alokasi_buffer_mentah directly after it in that order.
    EXPECT_EQ(at("baca_volatil"), at("hapus_berkas") + 1);
    EXPECT_EQ(at("tulis_volatil"), at("hapus_berkas") + 2);
    EXPECT_EQ(at("alokasi_buffer_mentah"), at("hapus_berkas") + 3);
}

TEST(CInteropRegistration, VolatileBuiltinsCheckTheAddress) {
    using testing_support::call, testing_support::error_of, testing_support::num, testing_support::txt;
    // The write returns nihil and the read gets back 12; error_of renders a success as "<ok ...>".
    EXPECT_EQ(error_of(call("tulis_volatil", {num(5000), num(12)})), "<ok nihil>");
    EXPECT_EQ(error_of(call("baca_volatil", {num(5000)})), "<ok 12>");
    EXPECT_EQ(error_of(call("baca_volatil", {Value::boolean(true)})),
              "Galat Runtime [baris 3, kolom 5]: Alamat memori harus berupa angka");
    EXPECT_EQ(error_of(call("tulis_volatil", {txt("5000"), num(1)})),
              "Galat Runtime [baris 3, kolom 5]: Alamat memori harus berupa angka");
}
