// The editor's small tools: an equation as Office Math, the security
// module's slots and the collaborative-editing demonstration.
#include <string>

#include "base/utf8.hpp"
#include "desktop/office_bridge/frame.hpp"
#include "kripto/hsm_pkcs11.hpp"
#include "office/crdt.hpp"
#include "office/omml.hpp"

namespace tarvo::desktop {

namespace {

// One object is made per slot, in the order list_slots gave them.
OJson hsm_slots_to_json(const std::vector<kripto::HsmSlot>& slots) {
    OJson out = OJson::array();
    for (const kripto::HsmSlot& slot : slots) {
        OJson item = OJson::object();
        item["slot_id"] = slot.slot_id;
        item["deskripsi"] = slot.description;
        item["produsen"] = slot.manufacturer;
        item["token_terpasang"] = slot.token_present;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

// The defaults are "x = 0" and block mode. The OMML comes from the LaTeX alone, and is_block only
// picks the wrapper tag that is reported.
Result<OJson, std::string> office_cmd_equation_sisipkan(const OJson& payload) {
    const std::string latex = payload_text(payload, "latex").value_or("x = 0");
    const bool is_block = payload_flag(payload, "is_block").value_or(true);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["latex"] = latex;
    reply["omml"] = office::latex_to_omml(latex);
    reply["is_block"] = is_block;
    reply["tag_pembungkus"] = is_block ? "<m:oMathPara>" : "<m:oMath>";
    return reply;
}

// The bridge is built afresh for every office call, so the module this
// describes is always a new one: one is made here for the reading.
Result<OJson, std::string> office_cmd_sistem_status_hsm(const OJson&) {
    // The token is opened with the configured PIN just to list its slots. hsm_aktif is reported
    // true whatever the slot count.
    const kripto::HsmToken token(kripto::hsm_pin_setting());
    const std::vector<kripto::HsmSlot> slots = token.list_slots();
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["hsm_aktif"] = true;
    reply["standard"] = "PKCS#11 v2.40";
    reply["slot_count"] = static_cast<uint64_t>(slots.size());
    reply["slot_info"] = hsm_slots_to_json(slots);
    return reply;
}

Result<OJson, std::string> office_cmd_crdt_simulasi_konvergensi(const OJson& payload) {
    const std::string base = payload_text(payload, "base_text").value_or("VivazErarev Kedaulatan Digital");
    // By default peer A appends at the end of base and peer B prefixes at 0. The end position is
    // utf8_length(base), not its byte size.
    const office::CrdtEdit edit_a{payload_count(payload, "peer_a_pos").value_or(utf8_length(base)),
                                  payload_text(payload, "peer_a_text").value_or(" [Nusantara Murni]")};
    const office::CrdtEdit edit_b{payload_count(payload, "peer_b_pos").value_or(0),
                                  payload_text(payload, "peer_b_text").value_or("Dokumen Resmi: ")};
    office::ConvergenceReport report = office::crdt_simulate_convergence(base, edit_a, edit_b);
    OJson reply = OJson::object();
    reply["sukses"] = true;
    reply["is_identical"] = report.converged;
    // This copy must come before the move of peer_a_converged below, or it would read a moved-from
    // string.
    reply["converged_text"] = report.peer_a_converged;
    reply["peer_a_initial"] = std::move(report.peer_a_initial);
    reply["peer_b_initial"] = std::move(report.peer_b_initial);
    reply["peer_a_converged"] = std::move(report.peer_a_converged);
    reply["peer_b_converged"] = std::move(report.peer_b_converged);
    reply["total_ops_exchanged"] = report.total_ops_exchanged;
    reply["causal_lamport_clock"] = report.causal_lamport_clock;
    reply["status"] = report.converged ? "Konvergen Bebas Konflik (100% Identik)" : "Konflik Terdeteksi";
    return reply;
}

}  // namespace tarvo::desktop
