// IPv4 arithmetic: network objects made from CIDR texts, range membership,
// readers of an object's stored results, and addresses in binary.  Only IPv4.
#include <optional>

#include <fmt/format.h>

#include "stdlib/json_pure.hpp"
#include "stdlib/networking/decimal_text.hpp"
#include "stdlib/networking/networking_internal.hpp"

namespace tarvo::networking {

namespace {

constexpr std::string_view kNetwork = "IPJaringan";

// Four dotted octets of 0 to 255 (leading zeros and one '+' allowed), the
// text trimmed of white space first; the first octet is the high byte.
std::optional<uint32_t> parse_ipv4_address(std::string_view text) {
    text = trim_pure_white_space(text);
    uint32_t address = 0;
    int parts = 0;
    for (size_t start = 0;; ++parts) {
        const size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        const std::optional<uint64_t> octet = parse_unsigned_decimal(part, 255);
        if (!octet || parts == 4) return std::nullopt;
        address = (address << 8) | static_cast<uint32_t>(*octet);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts != 3) return std::nullopt;
    return address;
}

uint32_t prefix_mask(uint64_t prefix) { return prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix); }

std::string dotted(uint32_t a) { return fmt::format("{}.{}.{}.{}", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF); }

// The address part and the prefix part of a CIDR text ("32" without '/').
std::pair<std::string_view, std::string_view> split_cidr(std::string_view cidr) {
    const size_t slash = cidr.find('/');
    if (slash == std::string_view::npos) return {cidr, "32"};
    return {cidr.substr(0, slash), cidr.substr(slash + 1)};
}

// A stored entry of a network object, for the three readers.
Result<Value, ControlFlow> stored_entry(const CallContext& cx, const Value& object, std::string_view key, bool text) {
    TRY(expect_object(cx, object, kNetwork));
    const Value* v = find_entry(object, key);
    if (!v || (text ? !v->is_text() : !v->is_number())) return invalid_object(kNetwork, cx.span);
    return *v;
}

}  // namespace

EvalResult ip_jaringan(CallContext& cx, std::span<const Value> args) {
    std::string cidr = TRY(value_to_display_checked(args[0], cx.span));
    const auto [address_part, prefix_part] = split_cidr(cidr);
    const std::optional<uint32_t> address = parse_ipv4_address(address_part);
    if (!address) return runtime_err("Alamat IPv4 tidak valid", cx.span);
    const std::optional<uint64_t> prefix = parse_unsigned_decimal(trim_pure_white_space(prefix_part), UINT32_MAX);
    if (!prefix) return runtime_err("Prefix CIDR tidak valid", cx.span);
    const uint64_t p = std::min<uint64_t>(*prefix, 32);
    const uint32_t mask = prefix_mask(p);
    // A /31 counts no hosts (not 2) and a /32 none (not 1).
    const double hosts = p >= 31 ? 0 : static_cast<double>((uint64_t{1} << (32 - p)) - 2);
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text(kNetwork));
    m.insert_or_assign("cidr", Value::text(std::move(cidr)));
    m.insert_or_assign("ip", Value::text(dotted(*address)));
    m.insert_or_assign("prefix", Value::number(static_cast<double>(p)));
    m.insert_or_assign("network", Value::text(dotted(*address & mask)));
    m.insert_or_assign("broadcast", Value::text(dotted(*address | ~mask)));
    m.insert_or_assign("netmask", Value::text(dotted(mask)));
    m.insert_or_assign("jumlah_host", Value::number(hosts));
    return Value::map(std::move(m));
}

EvalResult ip_apakah_dalam_rentang(CallContext& cx, std::span<const Value> args) {
    const std::optional<uint32_t> address = parse_ipv4_address(TRY(value_to_display_checked(args[0], cx.span)));
    if (!address) return Value::boolean(false);
    const Value& range = args[1];
    if (range.is_text()) {
        const auto [address_part, prefix_part] = split_cidr(range.as_text());
        const std::optional<uint32_t> network = parse_ipv4_address(address_part);
        if (!network) return runtime_err("IP tidak valid", cx.span);
        // Unlike IPJaringan, a prefix that does not read (white space
        // included) or is 32 or more stands for 32.
        const uint32_t mask = prefix_mask(parse_unsigned_decimal(prefix_part, 31).value_or(32));
        return Value::boolean((*network & mask) == (*address & mask));
    }
    if (range.is_map()) {
        const Value* network_text = find_entry(range, "network");
        const Value* netmask_text = find_entry(range, "netmask");
        std::optional<uint32_t> network, netmask;
        if (network_text && network_text->is_text() && netmask_text && netmask_text->is_text()) {
            network = parse_ipv4_address(network_text->as_text());
            netmask = parse_ipv4_address(netmask_text->as_text());
        }
        if (!network || !netmask) return runtime_err("IPJaringan tidak valid", cx.span);
        // The stored network is compared as it stands, without masking it.
        return Value::boolean(*network == (*address & *netmask));
    }
    return runtime_err("Argumen 2 bukan objek IPJaringan atau string CIDR", cx.span);
}

EvalResult ip_network_address(CallContext& cx, std::span<const Value> args) {
    return stored_entry(cx, args[0], "network", true);
}

EvalResult ip_broadcast_address(CallContext& cx, std::span<const Value> args) {
    return stored_entry(cx, args[0], "broadcast", true);
}

EvalResult ip_jumlah_host(CallContext& cx, std::span<const Value> args) {
    return stored_entry(cx, args[0], "jumlah_host", false);
}

EvalResult ip_ke_biner(CallContext& cx, std::span<const Value> args) {
    const std::optional<uint32_t> address = parse_ipv4_address(TRY(value_to_display_checked(args[0], cx.span)));
    if (!address) return runtime_err("Alamat IPv4 tidak valid", cx.span);
    const uint32_t a = *address;
    return Value::text(fmt::format("{:08b}.{:08b}.{:08b}.{:08b}", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF));
}

}  // namespace tarvo::networking
