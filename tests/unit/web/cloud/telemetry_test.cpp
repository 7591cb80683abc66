// The request log's figures: percentiles by their index rule, the vitals
// defaults once anything is recorded, and the ring's bound.
#include <gtest/gtest.h>

#include "web/cloud/deployment.hpp"

using namespace tarvo::cloud;

namespace {

// Gives 1, 2, … n, so the value at sorted index i is i + 1.
std::vector<double> one_to(size_t n) {
    std::vector<double> out;
    for (size_t i = 1; i <= n; ++i) out.push_back(static_cast<double>(i));
    return out;
}

}  // namespace

TEST(CloudTelemetry, PercentilesTakeTheFloorIndexCappedAtTheLast) {
    // One sample is both percentiles. With 20 samples the p95 index, 19, and the p99 index, 19.8
    // floored to 19, both land on the last value. With 100 samples index 95 holds 96 and index 99
    // holds 100.
    EXPECT_EQ(cloud_latency_percentiles({7.5}), std::make_pair(7.5, 7.5));
    EXPECT_EQ(cloud_latency_percentiles(one_to(20)), std::make_pair(20.0, 20.0));
    EXPECT_EQ(cloud_latency_percentiles(one_to(100)), std::make_pair(96.0, 100.0));
}

TEST(CloudTelemetry, SnapshotCountsClassesHitsAndKeepsTheLatestTenThousand) {
    EdgeTelemetryStore store;
    // An empty store reports zero for every figure, the vitals included, with the averages written
    // as 0.0.
    EXPECT_EQ(cloud_telemetry_to_json(cloud_telemetry_snapshot(store, std::nullopt)),
              R"({"total_requests":0,"status_2xx":0,"status_3xx":0,"status_4xx":0,"status_5xx":0,"total_bytes":0,)"
              R"("avg_latency_ms":0.0,"p95_latency_ms":0.0,"p99_latency_ms":0.0,"cache_hit_rate_pct":0.0,)"
              R"("avg_lcp_ms":0.0,"avg_fid_ms":0.0,"avg_cls":0.0,"avg_ttfb_ms":0.0,"region_breakdown":{}})");
    const uint16_t statuses[] = {200, 304, 308, 500};
    for (uint16_t s : statuses) {
        EdgeRequestLogEntry e;
        e.deployment_id = "dpl_a";
        e.status = s;
        e.bytes = 512;
        // Hits on 200 and 304 make two of four, 50 percent; the latencies reuse the status codes;
        // 304 and 308 both count as 3xx.
        e.cache_hit = s == 304 || s == 200;
        e.latency_ms = s;
        cloud_request_log_append(store, e);
    }
    EdgeTelemetry t = cloud_telemetry_snapshot(store, std::nullopt);
    EXPECT_EQ(t.total_requests, 4u);
    EXPECT_EQ(t.status_2xx, 1u);
    EXPECT_EQ(t.status_3xx, 2u);
    EXPECT_EQ(t.status_5xx, 1u);
    EXPECT_EQ(t.total_bytes, 2048u);
    EXPECT_EQ(t.cache_hit_rate_pct, 50.0);
    // The entries set no vitals and no region, yet the snapshot reports fixed vitals and puts all
    // four requests under jkt1.
    EXPECT_EQ(t.avg_lcp_ms, 420.0);
    EXPECT_EQ(t.avg_cls, 0.01);
    EXPECT_EQ(t.region_breakdown, (std::map<std::string, uint64_t>{{"jkt1", 4}}));
    EXPECT_EQ(cloud_telemetry_snapshot(store, std::string("dpl_b")).total_requests, 0u);
    // Appending capacity blank entries pushes out the four dpl_a entries, so the total stays at
    // capacity and dpl_a counts none.
    for (size_t i = 0; i < kRequestLogCapacity; ++i) cloud_request_log_append(store, EdgeRequestLogEntry{});
    EXPECT_EQ(cloud_telemetry_snapshot(store, std::nullopt).total_requests, kRequestLogCapacity);
    EXPECT_EQ(cloud_telemetry_snapshot(store, std::string("dpl_a")).total_requests, 0u);
}
