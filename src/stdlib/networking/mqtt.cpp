// The MQTT-style broker: subscriptions of (client, topic filter, handler) in
// the broker's "langganan" list, publication to every matching subscription
// at once on the publishing thread, and a history of every message.  No
// connection, QoS or retained message exists.
//
// Handlers run detached with (topic, payload).  Publication visits a copy of
// the subscription list taken before the first handler runs, and reads each
// record's filter and handler before calling it, so handlers may subscribe,
// unsubscribe, publish again or rewrite the broker as they please.
#include <vector>

#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

namespace {

constexpr std::string_view kBroker = "BrokerMQTT";

// The "langganan" list of a broker argument.
Result<Value, ControlFlow> subscriptions_of(const CallContext& cx, const Value& broker) {
    return required_entry(cx, broker, kBroker, "langganan", ValueKind::Daftar);
}

std::vector<std::string_view> topic_levels(std::string_view s) {
    std::vector<std::string_view> levels;
    for (size_t start = 0;;) {
        const size_t slash = s.find('/', start);
        levels.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return levels;
        start = slash + 1;
    }
}

// "+" matches one level (an empty one too), "#" the rest of the topic (none
// included) wherever it stands; other levels match the same bytes.
bool mqtt_topic_matches(std::string_view filter, std::string_view topic) {
    const std::vector<std::string_view> f = topic_levels(filter);
    const std::vector<std::string_view> t = topic_levels(topic);
    size_t i = 0;
    for (std::string_view level : f) {
        if (level == "#") return true;
        if (i >= t.size()) return false;
        if (level != "+" && level != t[i]) return false;
        ++i;
    }
    return f.size() == t.size();
}

}  // namespace

EvalResult broker_mqtt(CallContext&, std::span<const Value>) {
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kBroker));
    m.insert_or_assign("langganan", Value::list());
    m.insert_or_assign("riwayat_pesan", Value::list());
    return Value::map(std::move(m));
}

EvalResult mqtt_langganan(CallContext& cx, std::span<const Value> args) {
    const Value list = TRY(subscriptions_of(cx, args[0]));
    std::string client = TRY(value_to_display_checked(args[1], cx.span));
    std::string filter = TRY(value_to_display_checked(args[2], cx.span));
    ValueMap record;
    record.insert_or_assign("klien_id", Value::text(std::move(client)));
    record.insert_or_assign("pola", Value::text(std::move(filter)));
    record.insert_or_assign("handler", args[3]);
    list.as_list().push_back(Value::map(std::move(record)));
    return Value::boolean(true);
}

EvalResult mqtt_publikasi(CallContext& cx, std::span<const Value> args) {
    const std::string topic = TRY(value_to_display_checked(args[1], cx.span));
    const Value& payload = args[2];
    const Value list = TRY(subscriptions_of(cx, args[0]));
    const std::vector<Value> subscriptions = list.as_list();
    size_t delivered = 0;
    for (const Value& record : subscriptions) {
        if (!record.is_map()) continue;
        const Value* handler = find_entry(record, "handler");
        if (!handler || !mqtt_topic_matches(entry_text(record, "pola"), topic)) continue;
        const Value callee = *handler;
        const Value handler_args[] = {Value::text(topic), payload};
        TRY(cx.call_detached(callee, handler_args));
        ++delivered;
    }
    if (const Value* history = find_list_entry(args[0], "riwayat_pesan")) {
        ValueMap message;
        message.insert_or_assign("topik", Value::text(topic));
        message.insert_or_assign("payload", payload);
        message.insert_or_assign("terkirim", Value::number(static_cast<double>(delivered)));
        history->as_list().push_back(Value::map(std::move(message)));
    }
    return Value::number(static_cast<double>(delivered));
}

// Removes, in place and keeping the order of the rest, every map of the list
// whose "klien_id" and "pola" display as the client and filter texts (a
// missing key as the empty text).  Filters are compared as texts, not
// matched against each other; elements that are not maps stay.
EvalResult mqtt_berhenti_langganan(CallContext& cx, std::span<const Value> args) {
    const std::string client = TRY(value_to_display_checked(args[1], cx.span));
    const std::string filter = TRY(value_to_display_checked(args[2], cx.span));
    const Value list = TRY(subscriptions_of(cx, args[0]));
    std::erase_if(list.as_list(), [&](const Value& record) {
        return record.is_map() && entry_text(record, "klien_id") == client && entry_text(record, "pola") == filter;
    });
    return Value::boolean(true);
}

}  // namespace tarvo::networking
