#include "update/part_record.hpp"

#include "platform/platform.hpp"

namespace veyra::update {

namespace {

// A CRC text is at most 8 digits; the manifest's is only its word, so anything longer is never
// recorded and never matches.
constexpr std::size_t MAX_RECORD_BYTES = 64;
// A record ends with this line, so that a write cut short is told from a whole one.
constexpr std::string_view END_MARK = "\nend\n";

}  // namespace

std::filesystem::path part_record_path(const std::filesystem::path& part) {
    std::filesystem::path record = part;
    record += ".part";
    return record;
}

std::optional<std::string> read_part_record(const std::filesystem::path& record) {
    std::optional<std::string> read = platform::read_small_file(record, MAX_RECORD_BYTES + END_MARK.size());
    if (!read) return std::nullopt;
    std::string& text = *read;
    if (!text.ends_with(END_MARK)) return std::nullopt;
    text.resize(text.size() - END_MARK.size());
    if (text.size() > MAX_RECORD_BYTES || text.find('\n') != std::string::npos) return std::nullopt;
    return text;
}

bool write_part_record(const std::filesystem::path& record, std::string_view crc) {
    if (crc.size() > MAX_RECORD_BYTES || crc.find('\n') != std::string_view::npos) return false;
    std::string text(crc);
    text += END_MARK;
    return platform::write_whole_file(record, text);
}

void remove_part_record(const std::filesystem::path& record) {
    platform::remove_file(record);
}

}  // namespace veyra::update
