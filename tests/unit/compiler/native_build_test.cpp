// The native build's failures: rustc missing, rustc refusing the source; the
// temporary source file is gone afterwards either way.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "compiler/native_build.hpp"
#include "lang/parser.hpp"

namespace tarvo {
namespace native_build_test {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool rustc_on_path() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const fs::path dir(rest.substr(0, colon));
        if (::access((dir / "rustc").c_str(), X_OK) == 0) return true;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

class NativeBuild : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / fmt::format("tarvo-native-{}-{}", ::getpid(), ++counter_);
        fs::create_directories(folder_ / "sementara");
    }
    void TearDown() override { fs::remove_all(folder_); }

    Result<Unit, std::string> build(std::string_view source) {
        ParseResult<Program> program = parse_source(source);
        EXPECT_TRUE(program.is_ok());
        ScopedEnv tmpdir("TMPDIR", (folder_ / "sementara").string());
        return native_build_executable(program.value(), (folder_ / "biner").string());
    }
    bool temp_folder_empty() const { return fs::is_empty(folder_ / "sementara"); }

    fs::path folder_;
    static inline int counter_ = 0;
};

TEST_F(NativeBuild, WithoutRustcTheSystemErrorIsTheMessage) {
    ScopedEnv path("PATH", (folder_ / "tanpa_apa_apa").string());
    auto built = build("cetak(1)");
    ASSERT_FALSE(built.is_ok());
    EXPECT_EQ(built.error(), "No such file or directory");
    EXPECT_TRUE(temp_folder_empty());
}

TEST_F(NativeBuild, CompilerFailureCarriesItsStandardError) {
    if (!rustc_on_path()) GTEST_SKIP() << "rustc tidak terpasang";
    // A power whose left side is a name is written as a cast followed by a
    // method call, which rustc refuses.
    auto built = build("misal x = 2\ncetak(x ^ 2)");
    ASSERT_FALSE(built.is_ok());
    EXPECT_TRUE(built.error().starts_with("Kompilasi native gagal:\nerror")) << built.error();
    EXPECT_FALSE(fs::exists(folder_ / "biner"));
    EXPECT_TRUE(temp_folder_empty());
}

}  // namespace native_build_test
}  // namespace tarvo
