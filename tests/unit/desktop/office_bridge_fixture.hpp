// The office bridge's commands called through its router, as the editor
// calls them, for the command tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/office_bridge/frame.hpp"

namespace tarvo::testing_support {

using desktop::OJson;

class OfficeBridgeCommands : public ::testing::Test {
protected:
    // The reply of a call expected to succeed (null after a failure, which is reported).
    OJson call(std::string_view name, const OJson& payload) {
        auto reply = desktop::office_bridge_invoke(*bridge_, name, payload);
        EXPECT_TRUE(reply.is_ok()) << name << ": " << (reply.is_ok() ? "" : reply.error());
        return reply.is_ok() ? std::move(reply).value() : OJson();
    }
    // The error text of a call with raw payload text expected to fail.
    std::string error(std::string_view name, std::string_view payload_text) {
        auto reply = bridge_->router.dispatch(name, payload_text);
        EXPECT_FALSE(reply.is_ok()) << name << " " << payload_text;
        return reply.is_ok() ? std::string() : reply.error();
    }

    std::unique_ptr<desktop::OfficeBridge> bridge_ = desktop::office_bridge_build();
};

// A reply's keys in their order.
inline std::vector<std::string> keys_of(const OJson& reply) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : reply.items()) keys.push_back(key);
    return keys;
}

}  // namespace tarvo::testing_support
