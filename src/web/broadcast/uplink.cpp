// Contribution links in the field: the bonded-cellular aggregator, taking
// modems out of the bond, and a low-earth-orbit satellite uplink.  Nothing is
// queried or driven; the figures are the studio's stored figures.
#include <fmt/format.h>

#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

// Takes every modem whose name contains `modem` (case-sensitive; the empty
// text is in every name) out of the bond and sums the capacity of those still
// active, in list order and single precision.  A modem taken out stays out.
BondedCellular bonded_simulasi_failover_modem(BondedCellular& bond, std::string_view modem) {
    float total = 0.0f;
    for (BondedModem& m : bond.modems) {
        if (m.nama.find(modem) != std::string::npos) {
            m.aktif = false;
            m.bandwidth_mbps = 0.0f;
            m.packet_loss_pct = 100.0f;
        } else if (m.aktif) {
            total += m.bandwidth_mbps;
        }
    }
    bond.total_bandwidth_mbps = total;
    bond.packet_loss_efektif_pct = 0.0f;
    bond.status = fmt::format("MODEM_FAILOVER_HANDLED_ZERO_FRAME_DROP (Active: {:.1f} Mbps)", total);
    return bond;
}

}  // namespace

EvalResult web_studio_bonded_cellular_status(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const BondedCellular bond = studio.bonded_cellular.copy();
        return kamus({
            {"aggregator_id", Value::text(bond.aggregator_id)},
            {"total_bandwidth_mbps", widened(bond.total_bandwidth_mbps)},
            {"packet_loss_efektif_pct", widened(bond.packet_loss_efektif_pct)},
            {"jitter_buffer_ms", Value::number(bond.jitter_buffer_ms)},
            {"mode_bonding", Value::text(bond.mode_bonding)},
            {"jumlah_modem", Value::number(static_cast<double>(bond.modems.size()))},
            {"status", Value::text(bond.status)},
        });
    });
}

EvalResult web_studio_bonded_simulasi_failover_modem(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string modem = a.text(2, "Telkomsel");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const BondedCellular bond = studio.bonded_cellular.with(
            [&](BondedCellular& stored) { return bonded_simulasi_failover_modem(stored, modem); });
        return kamus({
            {"modem_mati", Value::text(modem)},
            {"total_bandwidth_tersisa_mbps", widened(bond.total_bandwidth_mbps)},
            {"packet_loss_efektif_pct", widened(bond.packet_loss_efektif_pct)},
            {"status", Value::text(bond.status)},
        });
    });
}

EvalResult web_studio_leo_satelit_uplink_konfigurasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    LeoUplink uplink;
    uplink.konstelasi_satelit = a.text(2, "STARLINK_DIRECT_TO_CELL_LEO");
    uplink.azimuth_derajat = a.float32(3, 135.5f);
    uplink.elevasi_derajat = a.float32(4, 54.2f);
    uplink.frekuensi_ghz = a.float32(5, 14.25f);
    uplink.skema_modulasi = a.text(6, "QAM_256_ADAPTIVE_RATE");
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.leo_uplinks.with(
            [&](StudioTable<LeoUplink>& uplinks) { uplinks.insert_or_assign(uplink.konstelasi_satelit, uplink); });
        return kamus({
            {"konstelasi_satelit", Value::text(uplink.konstelasi_satelit)},
            {"azimuth_derajat", widened(uplink.azimuth_derajat)},
            {"elevasi_derajat", widened(uplink.elevasi_derajat)},
            {"frekuensi_ghz", widened(uplink.frekuensi_ghz)},
            {"skema_modulasi", Value::text(uplink.skema_modulasi)},
            {"ber_rate", widened(uplink.ber_rate)},
            {"cnr_db", widened(uplink.cnr_db)},
            {"throughput_uplink_mbps", widened(uplink.throughput_uplink_mbps)},
            {"status", Value::text(uplink.status)},
        });
    });
}

}  // namespace tarvo
