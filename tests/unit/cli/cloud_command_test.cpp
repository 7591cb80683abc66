// `web` / `cloud` read back into a WebCommand: defaults, flags, the nested
// `env`, and the same result under either parent; what the parser refuses.
#include <gtest/gtest.h>

#include "cli/args/parser.hpp"
#include "cli/commands/cloud.hpp"

using namespace tarvo;

namespace {

// Parses against the full definition after putting the program name in front, as the driver
// receives argv.
Result<args::Matches, args::Exit> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tarvo");
    return args::parse_command_line(cli_definition(), words);
}

// Runs the three reading steps in order: parse the words, turn the matches into a Cli, then read
// the nested part of its command into a WebCommand. Each step is only EXPECTed because the
// function returns a value.
WebCommand read(const std::vector<std::string>& words) {
    auto matches = parse_words(words);
    EXPECT_TRUE(matches.is_ok());
    auto cli = cli_from_matches(matches.release_value());
    EXPECT_TRUE(cli.is_ok());
    // Every line read here names a nested command under web or cloud, so nested holds the matches
    // of that part.
    auto command = cloud_subcommand_from_matches(*cli.value().command->nested);
    EXPECT_TRUE(command.is_ok());
    return command.release_value();
}

}  // namespace

// Pins each default as well as each flag: init names the project aplikasi-web-tarvo with no
// output, deploy uses ".", dev listens on 3000, dashboard on 8088, and every env command targets
// tarvoweb-app unless -p is given.
TEST(CloudCommandLine, ReadsEveryNestedCommandUnderBothParents) {
    for (std::string parent : {"web", "cloud"}) {
        SCOPED_TRACE(parent);
        const auto init = std::get<WebInit>(read({parent, "init"}));
        EXPECT_EQ(init.nama, "aplikasi-web-tarvo");
        EXPECT_FALSE(init.output);
        const auto made = std::get<WebInit>(read({parent, "new", "toko", "-o", "dasar"}));
        EXPECT_EQ(made.nama, "toko");
        EXPECT_EQ(made.output, "dasar");
        const auto deploy = std::get<WebDeploy>(read({parent, "deploy", "--prod"}));
        EXPECT_EQ(deploy.dir, ".");
        EXPECT_TRUE(deploy.prod);
        EXPECT_EQ(std::get<WebDev>(read({parent, "dev"})).port, 3000);
        EXPECT_EQ(std::get<WebDev>(read({parent, "dev", "-p", "65535"})).port, 65535);
        EXPECT_EQ(std::get<WebDashboard>(read({parent, "dashboard"})).port, 8088);
        EXPECT_FALSE(std::get<WebList>(read({parent, "ls"})).proyek);
        EXPECT_EQ(std::get<WebMetrics>(read({parent, "metrics", "-p", "toko"})).proyek, "toko");
        const auto back = std::get<WebRollback>(read({parent, "rollback", "toko", "dpl_1"}));
        EXPECT_EQ(back.deploy_id, "dpl_1");
        const auto set = std::get<WebEnvSet>(std::get<WebEnv>(read({parent, "env", "set", "K", "V"})).command);
        EXPECT_EQ(set.proyek, "tarvoweb-app");
        EXPECT_FALSE(set.prod);
        const auto rm =
            std::get<WebEnvRm>(std::get<WebEnv>(read({parent, "env", "rm", "K", "--prod", "-p", "toko"})).command);
        EXPECT_TRUE(rm.prod);
        EXPECT_EQ(rm.proyek, "toko");
        EXPECT_EQ(std::get<WebEnvLs>(std::get<WebEnv>(read({parent, "env", "ls"})).command).proyek, "tarvoweb-app");
    }
}

TEST(CloudCommandLine, ParserRefusesIncompleteOrUnknownLines) {
    // Each line is refused for a different reason: a missing positional for rollback, a missing
    // value for env set, port 65536 outside U16, an unknown nested command, env without its own
    // nested command, and an empty deploy directory.
    const std::vector<std::vector<std::string>> refused = {
        {"web", "rollback", "toko"}, {"web", "env", "set", "K"}, {"web", "dev", "-p", "65536"},
        {"web", "buat"},             {"cloud", "env"},           {"web", "deploy", ""},
    };
    // The last word of each line is streamed as the label that names the failing case.
    for (const auto& words : refused) EXPECT_FALSE(parse_words(words).is_ok()) << words.back();
}

namespace {

// What the command printed on its two streams.
struct Printed {
    // The status the command returned, and the full text it wrote to each of its two streams.
    int status;
    std::string out, err;
};

// Rewinds first because writing left the position at the end. It then reads byte by byte to EOF
// and closes the file, so a stream can be read only once.
std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// Two separate tmpfile streams let the text written as output and as errors be checked apart from
// each other.
Printed run(const WebCommand& command) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = cloud_command(command, out, err);
    return {status, contents(out), contents(err)};
}

}  // namespace

// The calls share stored state under one project name, so their order matters. In the listing, a
// ten-character value shows its first three characters followed by "****", and a four-character
// value shows only "****".
TEST(CloudCommandLine, EnvironmentScreensMaskValuesAndNameTheTarget) {
    const std::string project = "proyek-uji-layar";
    EXPECT_EQ(run(WebEnv{WebEnvSet{"API_KEY", "kuncimu789", project, true}}).out,
              "🔒 Variabel lingkungan 'API_KEY' berhasil disimpan untuk proyek '" + project +
                  "' (Target: Production).\n");
    // Stored with prod false, so the listing shows PIN under Preview.
    run(WebEnv{WebEnvSet{"PIN", "1234", project, false}});
    const Printed listed = run(WebEnv{WebEnvLs{project}});
    EXPECT_NE(listed.out.find("API_KEY                  Production     kun****         \n"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("PIN                      Preview        ****            \n"), std::string::npos);
    EXPECT_EQ(listed.out.find("kuncimu789"), std::string::npos);
    // Removing PIN with prod true misses the Preview entry. The command warns on the error stream
    // yet still returns status 0, and the removal with prod false then succeeds.
    const Printed missing = run(WebEnv{WebEnvRm{"PIN", project, true}});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.err, "⚠️ Variabel 'PIN' tidak ditemukan pada proyek '" + project + "'.\n");
    EXPECT_EQ(run(WebEnv{WebEnvRm{"PIN", project, false}}).out,
              "🗑️ Variabel lingkungan 'PIN' berhasil dihapus dari proyek '" + project + "'.\n");
}
