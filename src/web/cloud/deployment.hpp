// Deployments (immutable snapshots of a project), the process-wide cloud
// state that keeps them with the project environment variables and the edge
// request log, and the platform's operations on them: deploy, listing,
// rollback, the production lookup, the project scaffolder and telemetry.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "web/cloud/config.hpp"

namespace tarvo::cloud {

enum class DeploymentTarget : uint8_t { Production, Preview, Development };
enum class DeploymentState : uint8_t { Building, Ready, Error, Canceled, Archived };

std::string_view deployment_target_name(DeploymentTarget target);
std::string_view deployment_state_name(DeploymentState state);

struct DeploymentFile {
    std::string path;
    std::string sha256;
    uint64_t size_bytes = 0;
    std::string mime_type;
    std::string content;
};

struct ServerlessFunction {
    std::string route_path;
    std::string file_name;
    std::string source_code;
    uint32_t memory_mb = 128;
    uint32_t max_duration_sec = 10;
};

struct DeploymentCommit {
    std::string hash;
    std::string branch;
    std::string author;
    std::string message;
};

struct Deployment {
    std::string id;
    std::string project_name;
    DeploymentTarget target = DeploymentTarget::Preview;
    DeploymentState state = DeploymentState::Ready;
    std::string preview_url;
    std::optional<std::string> production_alias;
    int64_t created_at = 0;
    std::optional<int64_t> ready_at;
    uint64_t total_size_bytes = 0;
    uint64_t files_count = 0;
    uint64_t functions_count = 0;
    TarvoWebConfig config;
    std::map<std::string, DeploymentFile> files;
    std::map<std::string, ServerlessFunction> functions;
    std::optional<DeploymentCommit> commit;
    std::vector<std::string> build_logs;
};

// Deployments never change once recorded, so every reader shares one record.
using DeploymentRef = std::shared_ptr<const Deployment>;

// The deployments API's body.  Environment values of each configuration are
// masked as the command line lists them: the API answers any local page.
std::string cloud_deployments_to_json(const std::vector<DeploymentRef>& deployments);
// "****" for a value under five bytes, else its first three bytes (cut back
// to a character boundary) and "****".
std::string cloud_mask_secret(std::string_view value);

// ---- environment variables --------------------------------------------------

struct CloudEnvVar {
    std::string key;
    std::string value;
    int64_t updated_at = 0;
    DeploymentTarget target = DeploymentTarget::Preview;
};

struct CloudEnvStore {
    std::shared_mutex lock;
    std::unordered_map<std::string, std::vector<CloudEnvVar>> projects;
};

void cloud_env_set(CloudEnvStore& env, const std::string& project, const std::string& key, const std::string& value,
                   DeploymentTarget target);
std::vector<CloudEnvVar> cloud_env_list(CloudEnvStore& env, const std::string& project);
bool cloud_env_remove(CloudEnvStore& env, const std::string& project, const std::string& key,
                      DeploymentTarget target);
StringMap cloud_env_for_target(CloudEnvStore& env, const std::string& project, DeploymentTarget target);

// ---- request log and telemetry ----------------------------------------------

struct EdgeRequestLogEntry {
    std::string deployment_id;
    int64_t timestamp = 0;
    std::string method;
    std::string path;
    uint16_t status = 0;
    double latency_ms = 0;
    uint64_t bytes = 0;
    bool cache_hit = false;
    std::string region = "jkt1";
    std::string client_ip = "127.0.0.1";
    std::optional<std::string> user_agent;
};

struct WebVitalsSample {
    std::string deployment_id;
    double lcp_ms = 0, fid_ms = 0, cls = 0, ttfb_ms = 0;
};

inline constexpr size_t kRequestLogCapacity = 10'000;

struct EdgeTelemetryStore {
    std::mutex log_lock;
    std::deque<EdgeRequestLogEntry> log;
    std::mutex samples_lock;
    std::vector<WebVitalsSample> samples;
};

struct EdgeTelemetry {
    uint64_t total_requests = 0, status_2xx = 0, status_3xx = 0, status_4xx = 0, status_5xx = 0, total_bytes = 0;
    double avg_latency_ms = 0, p95_latency_ms = 0, p99_latency_ms = 0, cache_hit_rate_pct = 0;
    double avg_lcp_ms = 0, avg_fid_ms = 0, avg_cls = 0, avg_ttfb_ms = 0;
    std::map<std::string, uint64_t> region_breakdown;
};

void cloud_request_log_append(EdgeTelemetryStore& store, EdgeRequestLogEntry entry);
EdgeTelemetry cloud_telemetry_snapshot(EdgeTelemetryStore& store, const std::optional<std::string>& deployment_id);
// p95 and p99 of ascending latencies (n > 0).
std::pair<double, double> cloud_latency_percentiles(const std::vector<double>& sorted);
std::string cloud_telemetry_to_json(const EdgeTelemetry& telemetry);

// ---- the state ----------------------------------------------------------------

struct CloudState {
    std::shared_ptr<CloudEnvStore> env_vars = std::make_shared<CloudEnvStore>();
    std::shared_ptr<EdgeTelemetryStore> telemetry = std::make_shared<EdgeTelemetryStore>();
    std::shared_mutex deployments_lock;
    std::unordered_map<std::string, DeploymentRef> deployments;
    std::shared_mutex aliases_lock;
    std::unordered_map<std::string, std::string> production_aliases;
    std::shared_mutex hosts_lock;
    std::unordered_map<std::string, std::string> hosts;
    uint16_t edge_port = 8088;
};

std::shared_ptr<CloudState> cloud_state_shared();
std::shared_ptr<CloudState> cloud_state_new(uint16_t edge_port);

// The suffix of a project's production host name.
inline constexpr std::string_view kPlatformDomain = ".tarvoweb.local";

Result<Deployment, std::string> cloud_deploy(CloudState& state, const std::string& project_dir,
                                             DeploymentTarget target, const std::optional<StringMap>& extra_env);
std::vector<DeploymentRef> cloud_list_deployments(CloudState& state, const std::optional<std::string>& project);
Result<std::string, std::string> cloud_rollback(CloudState& state, const std::string& project,
                                                const std::string& deployment_id);
std::optional<std::string> cloud_production_deployment_id(CloudState& state, const std::string& project);
DeploymentRef cloud_find_deployment(CloudState& state, const std::string& id);

// The media type of a deployment path, by its ending.
std::string_view cloud_mime_type(std::string_view path);
std::string cloud_sha256_hex(std::string_view bytes);

// Scaffolding: the starter files, and the folder written.
TarvoWebConfig cloud_starter_config(const std::string& name);
std::string cloud_starter_page(const std::string& name);
extern const std::string_view kStarterFunction;
Result<std::string, std::string> cloud_init_project(const std::string& base, const std::string& name);

}  // namespace tarvo::cloud
