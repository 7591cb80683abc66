// Deploy, listing, rollback, environment variables and the scaffolder on a
// state of their own, over projects in temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "web/cloud/deployment.hpp"

using namespace tarvo::cloud;
namespace fs = std::filesystem;

namespace {

// Names the folder by process id and this object's address, so two TempDirs alive at once in one
// process, or in two test processes, never share a folder; the destructor removes the whole tree.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("tarvo-cloud-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Creates missing parent folders first, so one call can write a deep path such as
// public/css/site.css; binary mode keeps the text byte for byte.
void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(CloudPlatform, ScaffoldedProjectDeploysWithItsFilesFunctionsAndLog) {
    TempDir tmp;
    // Scaffolds the project folder toko inside tmp; the returned value is the project path that
    // the later deploys take.
    auto made = cloud_init_project(tmp.path.string(), "toko");
    ASSERT_TRUE(made.is_ok()) << made.error();
    // Pins the scaffolded handler file's exact size, so any change to the template shows up here.
    EXPECT_EQ(fs::file_size(tmp.path / "toko" / "api" / "halo.trv"), 259u);
    write(tmp.path / "toko" / "public" / "css" / "site.css", "abc");
    // A HEAD file naming a branch ref is what gives the deployment its commit branch, checked as
    // feature/x below.
    write(tmp.path / "toko" / ".git" / "HEAD", "ref: refs/heads/feature/x\n");
    auto state = cloud_state_new(8088);
    auto d = cloud_deploy(*state, made.value(), DeploymentTarget::Preview, std::nullopt);
    ASSERT_TRUE(d.is_ok()) << d.error();
    const Deployment& dep = d.value();
    EXPECT_EQ(dep.project_name, "toko");
    EXPECT_EQ(dep.files_count, 2u);
    // The stylesheet is keyed by its path under public, with the public folder itself dropped from
    // the key.
    const DeploymentFile& css = dep.files.at("/css/site.css");
    EXPECT_EQ(css.mime_type, "text/css; charset=utf-8");
    EXPECT_EQ(css.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The api/halo.trv source becomes the function /api/halo with a 10 second limit.
    EXPECT_EQ(dep.functions.at("/api/halo").max_duration_sec, 10u);
    EXPECT_EQ(dep.build_logs.size(), 4u);
    EXPECT_EQ(dep.commit->branch, "feature/x");
    // The preview URL is built from the port given to cloud_state_new, 8088, with the deployment
    // id as a query parameter.
    EXPECT_EQ(dep.preview_url, "http://localhost:8088/?_tarvo_deploy=" + dep.id);
    EXPECT_FALSE(dep.production_alias);
    // A preview deploy sets no production deployment for the project.
    EXPECT_FALSE(cloud_production_deployment_id(*state, "toko"));
    // The listing JSON carries each file's content as a list of byte values, here the three bytes
    // of abc.
    const std::string json = cloud_deployments_to_json(cloud_list_deployments(*state, std::nullopt));
    EXPECT_NE(json.find(R"("size_bytes":3,"mime_type":"text/css; charset=utf-8","content":[97,98,99]})"),
              std::string::npos);
    EXPECT_NE(json.find(R"("target":"Preview","state":"Ready")"), std::string::npos);

    // Deploying the same folder again makes a new record with a new id, and the production target
    // moves the project's production pointer to it.
    auto again = cloud_deploy(*state, made.value(), DeploymentTarget::Production, std::nullopt);
    ASSERT_TRUE(again.is_ok());
    EXPECT_NE(again.value().id, dep.id);
    EXPECT_EQ(cloud_production_deployment_id(*state, "toko"), again.value().id);
    EXPECT_EQ(cloud_list_deployments(*state, std::string("toko")).size(), 2u);
    // Filtering by a project that has no deployments gives an empty list, not an error.
    EXPECT_TRUE(cloud_list_deployments(*state, std::string("lain")).empty());
    // Rolling back to the preview makes it the production one; the record keeps its target.
    auto back = cloud_rollback(*state, "toko", dep.id);
    ASSERT_TRUE(back.is_ok());
    EXPECT_EQ(cloud_production_deployment_id(*state, "toko"), dep.id);
    EXPECT_EQ(cloud_find_deployment(*state, dep.id)->target, DeploymentTarget::Preview);
    // An unknown id and an id owned by another project are both refused, with messages naming the
    // id and both projects.
    EXPECT_EQ(cloud_rollback(*state, "toko", "dpl_0").error(), "Deployment ID 'dpl_0' tidak ditemukan.");
    EXPECT_EQ(cloud_rollback(*state, "b", dep.id).error(),
              "Deployment '" + dep.id + "' adalah milik proyek 'toko', bukan 'b'.");
}

TEST(CloudPlatform, ProjectFolderItselfLeavesOutConfigurationSourcesAndLinksOut) {
    TempDir tmp;
    const fs::path project = tmp.path / "situs";
    // The configuration file is read but never served.
    write(project / "tarvoweb.json", R"({"name": "situs", "env": {"RAHASIA": "x"}})");
    // Sources under api and anything under node_modules stay out of the served files.
    write(project / "api" / "f.trv", "cetak(1)");
    write(project / "a.txt", "a");
    write(project / "node_modules" / "m.js", "m");
    write(tmp.path / "luar.txt", "rahasia");
    // A file link pointing outside the project and a folder link back to the project itself both
    // stay out; following the second would recurse without end.
    fs::create_symlink(tmp.path / "luar.txt", project / "tautan.txt");
    fs::create_directory_symlink(project, project / "putaran");
    auto state = cloud_state_new(8088);
    auto d = cloud_deploy(*state, project.string(), DeploymentTarget::Preview, std::nullopt);
    ASSERT_TRUE(d.is_ok()) << d.error();
    std::vector<std::string> keys;
    for (const auto& [k, _] : d.value().files) keys.push_back(k);
    // Only a.txt and index.html remain; the test never writes index.html, so the deploy supplies
    // it.
    EXPECT_EQ(keys, (std::vector<std::string>{"/a.txt", "/index.html"}));
    // The configuration's env value lands in the store under the preview target only; production
    // gets nothing.
    EXPECT_EQ(cloud_env_for_target(*state->env_vars, "situs", DeploymentTarget::Preview), (StringMap{{"RAHASIA", "x"}}));
    EXPECT_TRUE(cloud_env_for_target(*state->env_vars, "situs", DeploymentTarget::Production).empty());
    // The deployments API shows the configuration's values masked.
    const std::string json = cloud_deployments_to_json(cloud_list_deployments(*state, std::nullopt));
    EXPECT_NE(json.find(R"("env":{"RAHASIA":"****"})"), std::string::npos) << json.substr(0, 400);
}

// Short values are masked whole; longer ones keep at most three leading bytes, and a multibyte
// character that a three-byte cut would split is dropped whole, leaving ab.
TEST(CloudPlatform, MaskedSecretsShowAtMostThreeBytesOfWholeCharacters) {
    EXPECT_EQ(cloud_mask_secret("abcd"), "****");
    EXPECT_EQ(cloud_mask_secret("kuncimu789"), "kun****");
    EXPECT_EQ(cloud_mask_secret("ab\xC3\xA9" "cd"), "ab****");
}

TEST(CloudPlatform, DeployFaultsLeaveTheStateAlone) {
    TempDir tmp;
    auto state = cloud_state_new(8088);
    // A missing folder fails with its path in the message.
    EXPECT_EQ(cloud_deploy(*state, (tmp.path / "tidak-ada").string(), DeploymentTarget::Preview, std::nullopt).error(),
              "Direktori proyek tidak ditemukan: " + (tmp.path / "tidak-ada").string());
    // A JSON array where an object is expected fails with the parser's own message wrapped in the
    // deploy's text.
    write(tmp.path / "p" / "tarvoweb.json", R"(["a"])");
    EXPECT_EQ(cloud_deploy(*state, (tmp.path / "p").string(), DeploymentTarget::Preview, std::nullopt).error(),
              "Sintaks tarvoweb.json tidak valid: invalid length 5, expected struct TarvoWebConfig with 15 elements "
              "at line 1 column 5");
    // Neither failure left a deployment record behind.
    EXPECT_TRUE(cloud_list_deployments(*state, std::nullopt).empty());
}

TEST(CloudPlatform, EnvironmentVariablesPerKeyAndTarget) {
    CloudEnvStore env;
    // Removing from an empty store reports false rather than failing.
    EXPECT_FALSE(cloud_env_remove(env, "p", "A", DeploymentTarget::Preview));
    cloud_env_set(env, "p", "A", "1", DeploymentTarget::Preview);
    cloud_env_set(env, "p", "B", "2", DeploymentTarget::Preview);
    // Setting A again for preview replaces its value, while production keeps a separate A; the
    // list therefore has three entries, with B first and the replaced A second.
    cloud_env_set(env, "p", "A", "3", DeploymentTarget::Preview);
    cloud_env_set(env, "p", "A", "4", DeploymentTarget::Production);
    auto list = cloud_env_list(env, "p");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].key, "B");
    EXPECT_EQ(list[1].value, "3");
    // Removing preview A leaves production A untouched, as the next check shows.
    EXPECT_TRUE(cloud_env_remove(env, "p", "A", DeploymentTarget::Preview));
    EXPECT_EQ(cloud_env_for_target(env, "p", DeploymentTarget::Production), (StringMap{{"A", "4"}}));
    EXPECT_TRUE(cloud_env_list(env, "q").empty());
}
