// Capture and playout cards with their genlock.  A card is a record of the
// studio; its lock state, phase offset and status words are fixed values of
// the two operations.  No device is opened.
#include "web/broadcast/builtins.hpp"
#include "web/broadcast/call_frame.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kDefaultReference = "Tri-Level Sync 1080p59.94";

// Configuring a card installs its four SDI ports and resets it to the
// configuration values, undoing an earlier genlock lock.
DeckLinkCard configured_card(std::string name, std::string model, std::string pci_bus) {
    DeckLinkCard card;
    card.nama_perangkat = std::move(name);
    card.model = std::move(model);
    card.pci_bus = std::move(pci_bus);
    card.ports = {
        {"INPUT", "12G-SDI", "2160p59.94", "10Bit_YUV_422", 1},
        {"INPUT", "3G-SDI", "1080p59.94", "10Bit_YUV_422", 2},
        {"OUTPUT", "12G-SDI", "2160p59.94", "10Bit_YUV_422", 3},
        {"OUTPUT", "3G-SDI", "1080p59.94", "10Bit_YUV_422", 4},
    };
    card.rujukan_genlock = kDefaultReference;
    card.status = "DECKLINK_HARDWARE_INITIALIZED_GENLOCK_LOCKED";
    card.offset_fase_ns = 12;
    card.genlock_terkunci = true;
    return card;
}

// A card that was never configured is created on bus 03 without ports.
DeckLinkCard decklink_genlock_kunci(StudioTable<DeckLinkCard>& cards, const std::string& name, const std::string& reference) {
    auto it = cards.find(name);
    if (it == cards.end()) {
        DeckLinkCard card;
        card.nama_perangkat = name;
        card.model = "DeckLink 8K Pro";
        card.pci_bus = "0000:03:00.0";
        it = cards.insert_or_assign(name, std::move(card)).first;
    }
    DeckLinkCard& card = it.value();
    card.genlock_terkunci = true;
    card.rujukan_genlock = reference;
    card.offset_fase_ns = 5;
    card.status = "GENLOCK_TRI_LEVEL_PHASE_SYNCHRONIZED";
    return card;
}

}  // namespace

EvalResult web_studio_decklink_konfigurasi(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const DeckLinkCard card =
        configured_card(a.text(2, "DeckLink_8K_Pro_01"), a.text(3, "DeckLink 8K Pro"), a.text(4, "0000:04:00.0"));
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        studio.decklink_cards.with(
            [&](StudioTable<DeckLinkCard>& cards) { cards.insert_or_assign(card.nama_perangkat, card); });
        return kamus({
            {"nama_perangkat", Value::text(card.nama_perangkat)},
            {"model", Value::text(card.model)},
            {"pci_bus", Value::text(card.pci_bus)},
            {"total_port_sdi", Value::number(static_cast<double>(card.ports.size()))},
            {"genlock_terkunci", Value::boolean(card.genlock_terkunci)},
            {"rujukan_genlock", Value::text(card.rujukan_genlock)},
            {"status", Value::text(card.status)},
        });
    });
}

EvalResult web_studio_decklink_genlock_kunci(CallContext& cx, std::span<const Value> args) {
    const StudioArgs a(args);
    const std::string name = a.text(2, "DeckLink_8K_Pro_01");
    const std::string reference = a.text(3, kDefaultReference);
    return studio_call(cx, a.studio_id(), [&](BroadcastStudio& studio) {
        const DeckLinkCard card = studio.decklink_cards.with(
            [&](StudioTable<DeckLinkCard>& cards) { return decklink_genlock_kunci(cards, name, reference); });
        return kamus({
            {"nama_perangkat", Value::text(card.nama_perangkat)},
            {"genlock_terkunci", Value::boolean(card.genlock_terkunci)},
            {"rujukan_genlock", Value::text(card.rujukan_genlock)},
            {"offset_fase_ns", Value::number(static_cast<double>(card.offset_fase_ns))},
            {"status", Value::text(card.status)},
        });
    });
}

}  // namespace tarvo
