// The field tables of the drive and workspace records.
#include "office/records/drive_records.hpp"

namespace tarvo::office {

namespace records {
// Binds DriveFile to drive_file_from_json_value and drive_file_serialize, so Codec-based record
// code, as for the values of TarvoDrive::files, uses them.
template <>
struct Codec<DriveFile> : FunctionCodec<DriveFile, drive_file_from_json_value, drive_file_serialize> {};
// Same for TarvoDrive, the type of TarvoWorkspace::drive.
template <>
struct Codec<TarvoDrive> : FunctionCodec<TarvoDrive, drive_from_json_value, drive_serialize> {};
}  // namespace records

namespace {

// Keys match member names; size_bytes and sha256_hash are stored as given, not derived from
// payload_bytes.
constexpr records::Field<DriveFile> kDriveFileFields[] = {
    records::field<&DriveFile::id>("id"),
    records::field<&DriveFile::name>("name"),
    records::field<&DriveFile::size_bytes>("size_bytes"),
    records::field<&DriveFile::sha256_hash>("sha256_hash"),
    records::field<&DriveFile::mime_type>("mime_type"),
    records::field<&DriveFile::payload_bytes>("payload_bytes"),
    records::field<&DriveFile::owner>("owner"),
    records::field<&DriveFile::version>("version"),
    records::field<&DriveFile::is_starred>("is_starred"),
};

// acl values are DriveRole values, handled by Codec<DriveRole> as drive_role_deserialize is.
constexpr records::Field<TarvoDrive> kTarvoDriveFields[] = {
    records::field<&TarvoDrive::storage_name>("storage_name"),
    records::field<&TarvoDrive::quota_max_bytes>("quota_max_bytes"),
    records::field<&TarvoDrive::files>("files"),
    records::field<&TarvoDrive::acl>("acl"),
};

constexpr records::Field<TarvoWorkspace> kTarvoWorkspaceFields[] = {
    records::field<&TarvoWorkspace::workspace_name>("workspace_name"),
    records::field<&TarvoWorkspace::organization>("organization"),
    records::field<&TarvoWorkspace::drive>("drive"),
    records::field<&TarvoWorkspace::active_members>("active_members"),
};

}  // namespace

// Reads the workspace table; its drive entry then reaches drive_from_json_value through the Codec
// binding above.
ReadResult<TarvoWorkspace> workspace_from_json_value(const RecordJson& json) {
    return records::read_record<TarvoWorkspace>(json, "TarvoWorkspace", kTarvoWorkspaceFields);
}
ReadResult<TarvoDrive> drive_from_json_value(const RecordJson& json) {
    return records::read_record<TarvoDrive>(json, "TarvoDrive", kTarvoDriveFields);
}
ReadResult<DriveFile> drive_file_from_json_value(const RecordJson& json) {
    return records::read_record<DriveFile>(json, "DriveFile", kDriveFileFields);
}
// Reads one role by itself, through the same Codec<DriveRole> the acl entries use.
ReadResult<DriveRole> drive_role_deserialize(const RecordJson& json) { return records::Codec<DriveRole>::read(json); }

// The inverse of workspace_from_json_value, over the same table.
RecordJson workspace_serialize(const TarvoWorkspace& workspace) {
    return records::write_record<TarvoWorkspace>(workspace, kTarvoWorkspaceFields);
}
// Writes the drive's table; each file goes through drive_file_serialize.
RecordJson drive_serialize(const TarvoDrive& drive) { return records::write_record<TarvoDrive>(drive, kTarvoDriveFields); }
RecordJson drive_file_serialize(const DriveFile& file) {
    return records::write_record<DriveFile>(file, kDriveFileFields);
}

}  // namespace tarvo::office
