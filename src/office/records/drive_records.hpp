// The records of a drive (stored files and an access list) and of the
// workspace that groups a drive with its members, with their JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "office/records/record_codec.hpp"

namespace tarvo::office {

enum class DriveRole : uint8_t { Owner, Editor, Viewer };

struct DriveFile {
    std::string id;
    std::string name;
    uint64_t size_bytes = 0;
    std::string sha256_hash;  // lower-case hexadecimal
    std::string mime_type;
    std::vector<uint8_t> payload_bytes;
    std::string owner;
    uint32_t version = 0;
    bool is_starred = false;

    bool operator==(const DriveFile&) const = default;
};

struct TarvoDrive {
    std::string storage_name;
    uint64_t quota_max_bytes = 0;
    TextMap<DriveFile> files;  // by file id, in upload order
    TextMap<DriveRole> acl;    // user name to role
};

struct TarvoWorkspace {
    std::string workspace_name;
    std::string organization;
    TarvoDrive drive;
    std::vector<std::string> active_members;
};

ReadResult<TarvoWorkspace> workspace_from_json_value(const RecordJson& json);
ReadResult<TarvoDrive> drive_from_json_value(const RecordJson& json);
ReadResult<DriveFile> drive_file_from_json_value(const RecordJson& json);
ReadResult<DriveRole> drive_role_deserialize(const RecordJson& json);

RecordJson workspace_serialize(const TarvoWorkspace& workspace);
RecordJson drive_serialize(const TarvoDrive& drive);
RecordJson drive_file_serialize(const DriveFile& file);

namespace records {
template <>
struct EnumNames<DriveRole> {
    static constexpr std::string_view kName = "DriveRole";
    static constexpr std::string_view kVariants[] = {"Owner", "Editor", "Viewer"};
};
}  // namespace records

}  // namespace tarvo::office
