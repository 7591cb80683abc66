// Sequence diagrams: participants and the messages between them, in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

// The link a message uses: "->>", "-->>", "->" and "-->".
enum class MessageKind { SolidArrow, DottedArrow, SolidLine, DottedLine };

struct SequenceParticipant {
    std::string id;
    std::string label;
};

struct SequenceMessage {
    std::string from;
    std::string to;
    std::string text;
    MessageKind kind = MessageKind::SolidArrow;
};

struct SequenceDiagram {
    std::vector<SequenceParticipant> participants;
    std::vector<SequenceMessage> messages;
    std::optional<std::string> title;
};

// A model exactly when the text has a "sequenceDiagram" header line.
std::optional<SequenceDiagram> diagram_parse_sequence(std::string_view text);

}  // namespace tarvo::office
