#include "update/part_record.hpp"

#include <fstream>
#include <system_error>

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
    std::ifstream in(record, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(MAX_RECORD_BYTES + END_MARK.size() + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!text.ends_with(END_MARK)) return std::nullopt;
    text.resize(text.size() - END_MARK.size());
    if (text.size() > MAX_RECORD_BYTES || text.find('\n') != std::string::npos) return std::nullopt;
    return text;
}

bool write_part_record(const std::filesystem::path& record, std::string_view crc) {
    if (crc.size() > MAX_RECORD_BYTES || crc.find('\n') != std::string_view::npos) return false;
    std::string text(crc);
    text += END_MARK;
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

void remove_part_record(const std::filesystem::path& record) {
    std::error_code ignored;
    std::filesystem::remove(record, ignored);
}

}  // namespace veyra::update
