// The change-data-capture hub of the reactive components: one hub per process,
// subscriptions kept in order, revalidations logged.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "web/reactive/reactive_cdc_hub.hpp"

using namespace tarvo;

namespace {

// Collects the cids in the order cdc_for_each_subscription visits them; a table with no
// subscriptions gives an empty list.
std::vector<std::string> subscriber_ids(const ReactiveCdcHub& hub, std::string_view table) {
    std::vector<std::string> ids;
    cdc_for_each_subscription(hub, table, [&](const CdcSubscription& s) { ids.push_back(s.cid); });
    return ids;
}

}  // namespace

// Eight threads all get the same hub address, and a subscription made on another thread is seen
// here afterwards. The table name is used nowhere else because this hub lives on across the tests
// of the process.
TEST(ReactiveCdcHub, OneHubForAllThreads) {
    std::vector<const ReactiveCdcHub*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &reactive_cdc_hub(); });
    for (auto& t : threads) t.join();
    for (const auto* hub : seen) EXPECT_EQ(hub, seen[0]);

    std::thread writer([] { cdc_subscribe(reactive_cdc_hub(), "pesanan_uji_utas", CdcSubscription{"c1", {}, {}}); });
    writer.join();
    EXPECT_EQ(subscriber_ids(reactive_cdc_hub(), "pesanan_uji_utas"), std::vector<std::string>{"c1"});
}

// A hub from reactive_cdc_hub_new starts empty, and looking up a table adds no key. Subscriptions
// are appended in call order, the same cid may appear twice, and an empty filter_value stays apart
// from an absent one.
TEST(ReactiveCdcHub, SubscriptionsKeepOrderAndDuplicates) {
    ReactiveCdcHub hub = reactive_cdc_hub_new();
    EXPECT_TRUE(subscriber_ids(hub, "pesanan").empty());
    EXPECT_TRUE(hub.subscriptions->value.empty());  // a push creates nothing

    cdc_subscribe(hub, "pesanan", CdcSubscription{"a", std::nullopt, std::nullopt});
    cdc_subscribe(hub, "pesanan", CdcSubscription{"b", "status", ""});
    cdc_subscribe(hub, "pesanan", CdcSubscription{"a", "status", std::nullopt});
    cdc_subscribe(hub, "produk", CdcSubscription{"c", {}, {}});
    EXPECT_EQ(subscriber_ids(hub, "pesanan"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(subscriber_ids(hub, "produk"), std::vector<std::string>{"c"});

    const auto& list = hub.subscriptions->value.at("pesanan");
    EXPECT_FALSE(list[0].filter_column.has_value());
    EXPECT_EQ(list[1].filter_value, std::optional<std::string>(""));  // empty is present
    EXPECT_FALSE(list[2].filter_value.has_value());
}

// With no subscribers each revalidation returns an empty result but still logs the tag and the
// time in whole Unix seconds; a time ten seconds before the epoch is logged as 0.
TEST(ReactiveCdcHub, RevalidationsAreLoggedInOrder) {
    ReactiveCdcHub hub = reactive_cdc_hub_new();
    auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    EXPECT_TRUE(cdc_revalidate_tag(hub, "beranda", t).empty());
    EXPECT_TRUE(cdc_revalidate_tag(hub, "beranda", t + std::chrono::seconds(5)).empty());
    const auto& log = hub.revalidation_log->value;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].tag, "beranda");
    EXPECT_EQ(log[0].unix_secs, 1700000000u);
    EXPECT_EQ(log[1].unix_secs, 1700000005u);

    auto before_epoch = std::chrono::system_clock::time_point(std::chrono::seconds(-10));
    cdc_revalidate_tag(hub, "lama", before_epoch);
    EXPECT_EQ(hub.revalidation_log->value.back().unix_secs, 0u);
}
