/*
 * Tests how import paths resolve to builtin modules, and how file modules are found, run and
 * recorded. import_builtin_module maps a path to a BuiltinModule whose members come from the
 * globals. If the global `std` is a map, the members come from that map; otherwise a general rule
 * with aliases applies. The ModuleFolders fixture runs each test in a fresh temporary working
 * folder to check package search order, restoring interpreter state after a failed import, and
 * freeing module scopes when an interpreter ends. It also checks that errors carry a module source
 * id that find_module_source resolves. A last test checks that register_module_source gives
 * identical path and text the same id.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "lang/parser.hpp"
#include "runtime/imports.hpp"
#include "runtime/interpreter.hpp"

using namespace tarvo;

namespace fs = std::filesystem;

namespace {

// Reduces the import to its module name, or nullopt when the path names no builtin module.
std::optional<std::string> module_name(Interpreter& interp, std::string_view path) {
    std::optional<BuiltinModule> module = import_builtin_module(*interp.globals, path);
    if (!module) return std::nullopt;
    return module->name;
}

bool same_builtin(const Value& a, const Value& b) {
    // Compares the builtin objects' addresses, so an alias and the name it stands for match only
    // if they share one builtin entry.
    return a.is_builtin() && b.is_builtin() && &a.as_builtin() == &b.as_builtin();
}

// Dereferences the lookup directly, so callers pass only names the interpreter defines.
const Value& global(Interpreter& interp, std::string_view name) { return *interp.globals->lookup(intern(name)); }

}  // namespace

TEST(BuiltinModules, PathsResolveToTheModuleTheyName) {
    Interpreter interp = create_interpreter();
    struct Case {
        const char* path;
        std::optional<std::string> module;
    };
    const Case cases[] = {
        {"io", "io"},
        {"std::io", "io"},
        {"tarvo.io", "io"},
        {"std/teks", "teks"},
        {"  std.teks\t", "teks"},
        {"string", "string"},  // a synonym keeps the name it was imported under
        {"collections", "collections"},
        {"std", "std"},
        {"tarvo", "std"},
        {"std::matematika::lanjut", "matematika"},  // segments after the module are ignored
        {"Math", std::nullopt},                     // names are compared exactly
        {"grafik", std::nullopt},
        {"matematika.lanjut", std::nullopt},  // two segments without a prefix
        {"std.nama_lain", std::nullopt},      // no entry in std and no members
        {"lib/alat.trv", std::nullopt},
        {"", std::nullopt},
    };
    // One interpreter serves every case, so each resolution must leave the globals as they were.
    for (const Case& c : cases) EXPECT_EQ(module_name(interp, c.path), c.module) << c.path;
}

// Membership comes from fixed lists, not from what an import yields: "sqrt" is absent from math
// here, though importing math binds it (see the next test), and std lists nothing.
TEST(BuiltinModules, MembershipFollowsTheFixedLists) {
    EXPECT_TRUE(builtin_module_contains("akar", "math"));
    EXPECT_TRUE(builtin_module_contains("akar", "matematika"));
    EXPECT_FALSE(builtin_module_contains("sqrt", "math"));  // an alias, not a member
    EXPECT_TRUE(builtin_module_contains("cetak", "io"));
    EXPECT_TRUE(builtin_module_contains("tensor_baru", "gpu"));
    EXPECT_TRUE(builtin_module_contains("ai_apa_saja", "tensor"));
    EXPECT_TRUE(builtin_module_contains("alokasi_gpu", "ai"));
    EXPECT_FALSE(builtin_module_contains("cetak", "std"));
    EXPECT_FALSE(builtin_module_contains("cetak", "grafik"));
}

// Binding `std` to a number rather than a map makes every module use the general rule, which adds
// aliases bound to the same builtins as the names they stand for.
TEST(BuiltinModules, WithoutAStdMapTheGeneralRuleAddsTheAliases) {
    Interpreter interp = create_interpreter();
    interp.globals->define(intern("std"), Value::number(0), false);
    interp.globals->define(intern("milik_program"), Value::number(7), false);

    std::optional<BuiltinModule> math = import_builtin_module(*interp.globals, "math");
    ASSERT_TRUE(math);
    EXPECT_TRUE(same_builtin(math->members.at("akar"), global(interp, "akar")));
    EXPECT_TRUE(same_builtin(math->members.at("sqrt"), global(interp, "akar")));
    EXPECT_TRUE(same_builtin(math->members.at("abs"), global(interp, "mutlak")));
    // "pi" is a number, so it is compared by value against the global PI rather than by builtin
    // identity.
    EXPECT_EQ(math->members.at("pi").as_number(), global(interp, "PI").as_number());
    EXPECT_FALSE(math->members.contains("cetak"));

    std::optional<BuiltinModule> json = import_builtin_module(*interp.globals, "json");
    ASSERT_TRUE(json);
    EXPECT_TRUE(same_builtin(json->members.at("loads"), global(interp, "dari_json")));
    EXPECT_TRUE(same_builtin(json->members.at("urai_json"), global(interp, "dari_json")));

    // The module std is then every global binding, the program's included.
    std::optional<BuiltinModule> all = import_builtin_module(*interp.globals, "std");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->members.at("milik_program").as_number(), 7);
    EXPECT_TRUE(all->members.contains("cetak"));
}

// A map under `std` supplies a module's members when its entry for that module is itself a map.
TEST(BuiltinModules, AProgramsStdMapSuppliesInnerMapsWithoutAliases) {
    Interpreter interp = create_interpreter();
    ValueMap text;
    text.insert_or_assign("sendiri", Value::number(1));
    text.insert_or_assign("huruf_besar", Value::text("diganti"));
    ValueMap namespaces;
    namespaces.insert_or_assign("teks", Value::map(std::move(text)));
    namespaces.insert_or_assign("json", Value::number(5));
    interp.globals->define(intern("std"), Value::map(std::move(namespaces)), false);

    std::optional<BuiltinModule> teks = import_builtin_module(*interp.globals, "teks");
    ASSERT_TRUE(teks);
    EXPECT_EQ(teks->members.at("sendiri").as_number(), 1);
    EXPECT_EQ(teks->members.at("huruf_besar").as_text(), "diganti");  // the map's entry is kept
    // Builtins on the module's list that the map lacks are still added, but the aliases such as
    // "upper" are not.
    EXPECT_TRUE(same_builtin(teks->members.at("huruf_kecil"), global(interp, "huruf_kecil")));
    EXPECT_FALSE(teks->members.contains("upper"));

    // An entry that is no map falls back to the general rule.
    std::optional<BuiltinModule> json = import_builtin_module(*interp.globals, "json");
    ASSERT_TRUE(json);
    // The "json" entry is the number 5, so json is built by the general rule and gets aliases like
    // "parse".
    EXPECT_TRUE(json->members.contains("parse"));

    // The module std is a copy of that map.
    std::optional<BuiltinModule> all = import_builtin_module(*interp.globals, "std");
    ASSERT_TRUE(all);
    // Only the two entries of the std map, "teks" and "json", so none of the builtins are added.
    EXPECT_EQ(all->members.size(), 2u);
}

namespace {

// Runs in a fresh temporary folder made the working folder, and puts the old
// one back afterwards.
class ModuleFolders : public ::testing::Test {
protected:
    // ASSERT inside SetUp stops the test before it touches the working folder if mkdtemp fails;
    // mkdtemp rewrites the XXXXXX in the pattern's buffer in place.
    void SetUp() override {
        saved_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "tarvo-impor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::current_path(root_);
    }
    void TearDown() override {
        // The working folder is process-wide, so it is put back before the temporary folder is
        // removed; the error_code form keeps a failed removal from throwing.
        fs::current_path(saved_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static void write(const fs::path& path, std::string_view text) {
        // Parent folders are created first; the temporary ofstream is flushed and closed at the
        // end of the statement, so the file is complete before any run reads it.
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Runs the program and gives the global `asal`, or the failure's message.
    static std::string run_and_read_origin(std::string_view source) {
        // A new interpreter per run means no module is cached from an earlier import, so each call
        // below sees the files written so far.
        Interpreter interp = create_interpreter();
        ParseResult<Program> parsed = parse_source(source);
        if (!parsed.is_ok()) return parsed.error().pesan;
        EvalResult result = run_program(interp, parsed.value().statements);
        if (!result.is_ok()) return control_flow_message(result.error());
        const Value* origin = interp.globals->lookup(intern("asal"));
        return origin && origin->is_text() ? std::string(origin->as_text()) : "tanpa asal";
    }

private:
    fs::path saved_;
    fs::path root_;
};

}  // namespace

TEST_F(ModuleFolders, PackageFoldersAreSearchedInTheirOrder) {
    // The scoped name's package folder comes before the folder named as written.
    write("packages/tarvo-alat/src/lib.trv", "misal asal = \"packages/tarvo-alat\"");
    write("packages/@tarvo/alat/src/lib.trv", "misal asal = \"packages/@tarvo/alat\"");
    // "@tarvo/alat" is found under packages/tarvo-alat although packages/@tarvo/alat also exists.
    EXPECT_EQ(run_and_read_origin("impor \"@tarvo/alat\""), "packages/tarvo-alat");

    write("vendor/util/src/main.trv", "misal asal = \"vendor/util/src/main.trv\"");
    write("vendor/util.trv", "misal asal = \"vendor/util.trv\"");
    // A package folder's src/main.trv wins over a .trv file of the same name in vendor.
    EXPECT_EQ(run_and_read_origin("impor \"util\""), "vendor/util/src/main.trv");

    write("vendor/kecil.trv", "misal asal = \"vendor/kecil.trv\"");
    // With no folder of that name, the plain file vendor/kecil.trv is used.
    EXPECT_EQ(run_and_read_origin("impor \"kecil\""), "vendor/kecil.trv");

    write(".tarvo/packages/jauh/src/lib.trv", "misal asal = \".tarvo\"");
    // .tarvo/packages is searched too, reaching its src/lib.trv.
    EXPECT_EQ(run_and_read_origin("impor \"jauh\""), ".tarvo");

    // The working folder itself comes before every package folder.
    write("jauh.tarvo", "misal asal = \"jauh.tarvo\"");
    // The .tarvo extension is accepted in the working folder, and it now shadows the package found
    // just before.
    EXPECT_EQ(run_and_read_origin("impor \"jauh\""), "jauh.tarvo");

    // The message is built from the path as written.
    EXPECT_EQ(run_and_read_origin("impor \"tidak/ada\""), "Berkas modul 'tidak/ada' tidak ditemukan");
}

TEST_F(ModuleFolders, ImportsRestoreTheSearchFoldersAndScopeOnFailure) {
    // "tetangga" is found next to the importing file in lib/, not in the working folder, before
    // the module throws.
    write("lib/gagal.trv", "impor \"tetangga\"\nlempar \"gagal di modul\"");
    write("lib/tetangga.trv", "misal asal = \"lib/tetangga\"");
    Interpreter interp = create_interpreter();
    interp.module_paths.push_back("skrip");
    ParseResult<Program> parsed = parse_source("impor \"lib/gagal\"");
    ASSERT_TRUE(parsed.is_ok());
    EvalResult result = run_program(interp, parsed.value().statements);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(control_flow_message(result.error()), "gagal di modul");
    // The entry pushed before the run must be the only one left after the failure, even though the
    // import unwound from inside a nested import.
    EXPECT_EQ(interp.module_paths, std::vector<std::string>{"skrip"});
    EXPECT_EQ(interp.environment.get(), interp.globals.get());
    // `asal` was defined in the neighbour's module scope, so it must not reach the globals.
    EXPECT_EQ(interp.globals->lookup(intern("asal")), nullptr);
    // Both files stay recorded as imported, the failing one and its neighbour.
    EXPECT_EQ(interp.imported_modules.size(), 2u);
}

// Each program forms the cycle described above; after its interpreter is destroyed, the module
// scope's use_count must be 1, the local copy only.
TEST_F(ModuleFolders, AnEndingInterpreterFreesItsModuleScopes) {
    // The module's function holds the module scope, and the module scope holds
    // the scope it was imported into: inside a function (a from-import is
    // one) that scope holds the function again.
    write("m.trv", "misal nilai = 5\nfungsi dua() {\n    kembalikan nilai * 2\n}\n");
    const char* programs[] = {
        "dari \"m\" impor dua\nmisal hasil = dua()",
        "impor \"m\"\nmisal hasil = dua()",
        "impor \"m\" sebagai mm\nmisal hasil = mm[\"dua\"]()",
        "fungsi f() {\n    impor \"m\"\n    kembalikan dua()\n}\nmisal hasil = f()",
        "fungsi f() {\n    impor \"m\" sebagai mm\n    kembalikan mm[\"dua\"]()\n}\nmisal hasil = f()",
    };
    for (const char* source : programs) {
        SCOPED_TRACE(source);
        EnvRef module_scope;
        {
            Interpreter interp = create_interpreter();
            ParseResult<Program> parsed = parse_source(source);
            ASSERT_TRUE(parsed.is_ok());
            EvalResult result = run_program(interp, parsed.value().statements);
            ASSERT_TRUE(result.is_ok()) << control_flow_message(result.error());
            const Value* hasil = interp.globals->lookup(intern("hasil"));
            ASSERT_TRUE(hasil && hasil->is_number());
            EXPECT_EQ(hasil->as_number(), 10);
            ASSERT_EQ(interp.loaded_modules.size(), 1u);
            // Copying the scope out keeps it alive past the interpreter, so the count can be read
            // afterwards.
            module_scope = interp.loaded_modules.begin()->second.scope;
        }
        EXPECT_EQ(module_scope.use_count(), 1u);
    }
}

TEST_F(ModuleFolders, ErrorsInAModuleNameTheModuleSource) {
    write("lib/hitung.trv", "misal nol = 0\nfungsi bagi(x) {\n    kembalikan x / nol\n}\n");
    write("lib/rusak.trv", "misal a = 1\nmisal = 2\n");
    struct Case {
        const char* program;
        uint64_t line;
        const char* file;  // null: the program's own text
    };
    const Case cases[] = {
        {"impor \"lib/hitung\"\ncetak(bagi(4))", 3, "lib/hitung.trv"},
        {"impor \"lib/rusak\"", 2, "lib/rusak.trv"},
        {"impor \"lib/hitung\"\nmisal x = 1 / nol", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Interpreter interp = create_interpreter();
        ParseResult<Program> parsed = parse_source(c.program);
        ASSERT_TRUE(parsed.is_ok());
        EvalResult result = run_program(interp, parsed.value().statements);
        ASSERT_FALSE(result.is_ok());
        EXPECT_EQ(result.error().baris(), c.line);
        const ModuleSource* source = find_module_source(result.error().source());
        if (!c.file) {
            EXPECT_EQ(source, nullptr);
            continue;
        }
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->path, c.file);
        std::ifstream in(c.file);
        // The registered text must equal the file's bytes as read back from disk.
        EXPECT_EQ(source->text, std::string(std::istreambuf_iterator<char>(in), {}));
    }
}

// Ids are handed out by path and text together: the same pair gives the same nonzero id, and
// changing either gives a new one.
TEST(ModuleSources, TheSameFileAndTextKeepTheirNumber) {
    const uint32_t first = register_module_source("sumber/a.trv", "misal a = 1");
    EXPECT_NE(first, 0u);
    EXPECT_EQ(register_module_source("sumber/a.trv", "misal a = 1"), first);
    const uint32_t changed = register_module_source("sumber/a.trv", "misal a = 2");
    const uint32_t other = register_module_source("sumber/b.trv", "misal a = 1");
    EXPECT_NE(changed, first);
    EXPECT_NE(other, first);
    EXPECT_NE(other, changed);
    ASSERT_NE(find_module_source(changed), nullptr);
    EXPECT_EQ(find_module_source(changed)->text, "misal a = 2");
    EXPECT_EQ(find_module_source(first)->text, "misal a = 1");
    // Id 0 never names a source; it is what code without a module source carries.
    EXPECT_EQ(find_module_source(0), nullptr);
    EXPECT_EQ(find_module_source(UINT32_MAX), nullptr);
}
