// Content protection and tenants: a forensic watermark per subscriber, the
// piracy kill switch that revokes it, and tenants with fixed quotas.  The
// watermark payload is plain text; nothing is marked, cut or enforced.
#include <fmt/format.h>

#include "base/unicode_case.hpp"
#include "web/broadcast/call_frame.hpp"
#include "web/broadcast/content_builtins.hpp"
#include "web/broadcast/content_common.hpp"
#include "web/broadcast/settings.hpp"

namespace tarvo {

EvalResult web_studio_forensik_watermark_buat(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    ForensicWatermark wm;
    wm.subscriber_id = a.text(2, "sub_anon");
    wm.ip_address = a.text(3, "127.0.0.1");
    std::string stripped;
    for (char c : wm.ip_address)
        if (c != '.' && c != ':') stripped += c;
    wm.embedded_hash = fmt::format("wm_{}_{}", wm.subscriber_id, stripped);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // Keyed by subscriber, so a second watermark for the same subscriber replaces the whole
        // earlier record.
        studio.forensic_watermarks.with(
            [&](StudioTable<ForensicWatermark>& marks) { marks.insert_or_assign(wm.subscriber_id, wm); });
        return kamus({
            {"subscriber_id", Value::text(wm.subscriber_id)},
            {"ip_address", Value::text(wm.ip_address)},
            {"embedded_hash", Value::text(wm.embedded_hash)},
            {"status", Value::text("FORENSIC_WATERMARK_EMBEDDED")},
        });
    });
}

EvalResult web_studio_forensik_kill_switch_picu(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string subscriber = a.text(2, "");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        // The lookup is an exact byte match on the subscriber id. value() is used because a
        // tsl::ordered_map iterator gives only const access through ->second.
        const bool revoked = studio.forensic_watermarks.with([&](StudioTable<ForensicWatermark>& marks) {
            auto it = marks.find(subscriber);
            if (it == marks.end()) return false;
            it.value().revoked = true;
            return true;
        });
        // tindakan is the same text whether or not the subscriber was found, and only status tells
        // the two cases apart. Revoking an already revoked subscriber still reports dicabut true.
        return kamus({
            {"subscriber_id", Value::text(subscriber)},
            {"dicabut", Value::boolean(revoked)},
            {"tindakan", Value::text("SESSION_TERMINATED_IP_BLACKLISTED")},
            {"status", Value::text(revoked ? "PIRACY_STREAM_KILLED" : "SUBSCRIBER_NOT_FOUND")},
        });
    });
}

// Keyed by tenant_id, so registering the same id again replaces the earlier tenant. The quota and
// arena figures in the reply come from the StudioTenant record as constructed, not from arguments.
EvalResult web_studio_saas_tenant_rbac_daftarkan(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    StudioTenant tenant;
    tenant.tenant_id = a.text(2, "tenant_kejurnas_2026");
    tenant.subdomain = a.text(3, fmt::format("kejurnas.{}", broadcast_settings::kLiveServiceDomain));
    // The role is upper-cased before it is stored, so event_organizer is stored as
    // EVENT_ORGANIZER.
    tenant.access_role = utf8_to_upper(a.text(4, "EVENT_ORGANIZER"));
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.tenants.with([&](StudioTable<StudioTenant>& tenants) { tenants.insert_or_assign(tenant.tenant_id, tenant); });
        return kamus({
            {"tenant_id", Value::text(tenant.tenant_id)},
            {"subdomain", Value::text(tenant.subdomain)},
            {"jumlah_arena_aktif", Value::number(tenant.active_arena_count)},
            {"peran_akses", Value::text(tenant.access_role)},
            {"kuota_gpu_jam", widened(tenant.gpu_quota_hours)},
            {"kuota_egress_gb", Value::number(tenant.egress_quota_gb)},
            {"status", Value::text("SAAS_TENANT_ISOLATED_PROVISIONED")},
        });
    });
}

}  // namespace tarvo
