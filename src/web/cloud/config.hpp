// The project configuration file "tarvoweb.json": its records, the strict
// reader (a document is one object, or one array of the values in key order)
// and the two written forms, pretty for the file and compact inside a
// deployment's JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace tarvo::cloud {

using StringMap = std::map<std::string, std::string>;

struct RouteRule {
    std::string src;
    std::optional<std::string> dest;
    std::optional<uint16_t> status;
    StringMap headers;
    std::vector<std::string> methods;
    bool operator==(const RouteRule&) const = default;
};

struct RedirectRule {
    std::string source;
    std::string destination;
    uint16_t status = 307;
    bool operator==(const RedirectRule&) const = default;
};

struct RewriteRule {
    std::string source;
    std::string destination;
    bool operator==(const RewriteRule&) const = default;
};

struct HeaderRule {
    std::string source;
    StringMap headers;
    bool operator==(const HeaderRule&) const = default;
};

struct CronRule {
    std::string path;
    std::string schedule;
    bool operator==(const CronRule&) const = default;
};

struct FunctionConfig {
    uint32_t memory_mb = 128;
    uint32_t max_duration_sec = 10;
    std::string runtime = "tarvo-edge";
    bool operator==(const FunctionConfig&) const = default;
};

struct TarvoWebConfig {
    std::string name = "tarvoweb-app";
    std::string version = "1.0.0";
    std::string framework = "tarvoweb";
    std::string public_dir = "public";
    std::string api_dir = "api";
    std::optional<std::string> build_command;
    std::optional<std::string> output_dir;
    std::vector<RouteRule> routes;
    std::vector<RedirectRule> redirects;
    std::vector<RewriteRule> rewrites;
    std::vector<HeaderRule> headers;
    std::vector<CronRule> crons;
    std::vector<std::string> regions{"jkt1", "sgp1", "syd1", "fra1", "iad1"};
    StringMap env;
    std::map<std::string, FunctionConfig> functions;
    bool operator==(const TarvoWebConfig&) const = default;
};

// The error is the first fault's description followed by " at line L column C".
Result<TarvoWebConfig, std::string> cloud_config_from_json(std::string_view text);
// The reader of one nested record, for its own tests.
Result<FunctionConfig, std::string> cloud_function_config_from_json(std::string_view text);
Result<RouteRule, std::string> cloud_route_rule_from_json(std::string_view text);
TarvoWebConfig cloud_config_default();

// Ordered JSON keeps the key order of the written forms.
using Json = nlohmann::ordered_json;
Json cloud_config_json(const TarvoWebConfig& config);
std::string cloud_config_to_json_pretty(const TarvoWebConfig& config);
std::string cloud_config_to_json_compact(const TarvoWebConfig& config);
// Every JSON text the platform writes: invalid UTF-8 becomes U+FFFD instead of failing.
std::string cloud_json_dump(const Json& value, int indent = -1);

}  // namespace tarvo::cloud
