// Publishing a release into a site folder, checked against what the launcher reads from it.
#include "publish.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "output_file.hpp"
#include "signing.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"
#include "trust/base64.hpp"
#include "trust/ed25519.hpp"
#include "trust/envelope.hpp"
#include "update/chunk_index.hpp"
#include "update/chunking.hpp"

namespace veyra::release {
namespace {

namespace fs = std::filesystem;
using testing::crc_text_of;
using testing::read_file;
using testing::sha256_hex_of;
using testing::TempDir;

// Covers a space in a path, a two-byte UTF-8 letter in a name and an empty file. The map keeps its
// keys in byte order, and expect_site_serves relies on that when it compares lists.
const std::map<std::string, std::string> CLIENT = {
    {"a.txt", "hello"},
    {"data/a b.dat", std::string(3000, 'x')},
    {"data/sub/\xC3\xA1rea.map", "mapa"},
    {"empty.bin", ""},
};

// Every file under a folder: its bytes and modification time.
struct Snapshot {
    // Keyed by the path below the root, with forward slashes. As times are kept beside the bytes,
    // a file rewritten with the same content still makes two snapshots differ. Folders are not
    // recorded, so an empty one goes unnoticed.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const fs::path& root) {
    Snapshot s;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            s.files[entry.path().lexically_relative(root).generic_string()] = {read_file(entry.path()), entry.last_write_time()};
        }
    }
    return s;
}

// The members of the JSON object `key` of a document, in document order.
std::vector<std::pair<std::string, std::string>> members(const json::Value& document, std::string_view key) {
    std::vector<std::pair<std::string, std::string>> out;
    const json::Value* object = document.find(key);
    // A key that is missing or does not hold an object gives an empty list. Below, a value that is
    // not a string becomes "?", so it stands out in a comparison instead of being dropped.
    if (object == nullptr || object->if_object() == nullptr) return out;
    for (const json::Member& m : *object->if_object()) out.emplace_back(m.key, m.value.if_string() ? *m.value.if_string() : "?");
    return out;
}

// Gives each test a client folder holding CLIENT, a place for the site and a release key. Repeated
// calls of publish_site work on the same output folder, so a later one sees what the earlier one
// published. The members are public because the arrange functions of PublishRefusals reach them
// from outside the class.
class Publishing : public ::testing::Test {
public:
    Publishing() {
        write_private_key(key_file, key);
        for (const auto& [rel, content] : CLIENT) client.write(rel, content);
    }

    PublishSummary publish_site(std::optional<LauncherPackage> launcher = std::nullopt) {
        PublishRequest request;
        request.key_file = key_file;
        request.client = client.path();
        request.site_url = "https://127.0.0.1:8443/";
        request.out = out();
        request.launcher = std::move(launcher);
        // With several threads, the entries must still be listed in sorted order.
        request.threads = 3;
        // Reads the field when called, so a test moves the clock by changing published_at before
        // the next publish.
        request.seconds_now = [this] { return published_at; };
        return publish(request);
    }

    // The clock of publish_site: a site without a serie starts from it.
    std::int64_t published_at = 1'765'000'000;

    // A folder that publish itself has to create. The key and the launcher packages lie beside it,
    // outside what is published.
    fs::path out() const { return site.path() / "site"; }
    json::Value reply() const { return json::parse(read_file(out() / "updater.php")); }

    // The manifest inside the envelope, after checking its signature with the launcher's own code.
    json::Value verified_manifest() const {
        const json::Value envelope = json::parse(read_file(out() / "templates/veyra2/assinatura.json"));
        // The signature covers the decoded manifest, not the envelope's text, so these bytes are
        // verified before being parsed. A bad signature is recorded as a failure, but the manifest
        // is still returned and the caller's own checks run as well.
        const std::string manifest = trust::base64_decode(envelope.text("manifesto"));
        const std::string signature = trust::base64_decode(envelope.text("sig"));
        const auto bytes = [](const std::string& s) {
            return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        };
        EXPECT_TRUE(trust::ed25519_verificar(key.public_key(), bytes(manifest), bytes(signature)));
        return json::parse(manifest);
    }

    // The reply's and the signed manifest's entries for the client as it is now.
    void expect_site_serves(const std::map<std::string, std::string>& expected) const {
        std::vector<std::pair<std::string, std::string>> crcs;
        std::vector<std::pair<std::string, std::string>> shas;
        for (const auto& [rel, content] : expected) {
            crcs.emplace_back(rel, crc_text_of(content));
            shas.emplace_back(rel, sha256_hex_of(content));
            const fs::path copy = out() / "cliente" / fs::u8path(rel);
            EXPECT_EQ(read_file(copy), content) << rel;
            // The source's time, or later when an earlier copy of the path had that time.
            EXPECT_GE(fs::last_write_time(copy), fs::last_write_time(client.path() / fs::u8path(rel))) << rel;
        }
        // Whole lists are compared, so a surplus, missing or misplaced entry fails just as a wrong
        // checksum does.
        EXPECT_EQ(members(reply(), "files"), crcs);
        EXPECT_EQ(members(verified_manifest(), "cliente"), shas);
    }

    TempDir client;
    TempDir site;
    SigningKey key = SigningKey::generate();
    // Built from site.path(), so it must be declared after site: members are initialised in the
    // order of declaration.
    fs::path key_file = site.path() / "release.pem";
};

TEST_F(Publishing, TheReplyAndTheEnvelopeNameEveryCopyWithItsCrcAndSha) {
    const PublishSummary summary = publish_site();
    EXPECT_EQ(summary.counts.copied, CLIENT.size());
    expect_site_serves(CLIENT);
    EXPECT_EQ(reply().text("url"), "https://127.0.0.1:8443/cliente/");
    EXPECT_EQ(verified_manifest().find("launcher"), nullptr);
    // One ASCII line, as the launcher's writer makes it.
    const std::string text = read_file(out() / "updater.php");
    EXPECT_EQ(text, json::write(reply()));
    EXPECT_NE(text.find(R"("data/sub/\u00e1rea.map": )"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out() / "templates/veyra2/launcher.json"));
}

TEST_F(Publishing, AnUnchangedClientLeavesTheSiteUntouched) {
    publish_site();
    const Snapshot before = snapshot(out());
    const PublishSummary again = publish_site();
    EXPECT_EQ(again.counts.copied, 0U);
    EXPECT_EQ(again.counts.unchanged, CLIENT.size());
    // Times are part of the snapshot, so equality means that nothing was rewritten, not even the
    // envelope.
    EXPECT_EQ(snapshot(out()), before);
}

TEST_F(Publishing, TheSiteFollowsChangedAddedAndRemovedFiles) {
    publish_site();
    std::map<std::string, std::string> now = CLIENT;
    // Same size and same time as before: only the bytes tell.
    const fs::path changed = client.path() / "a.txt";
    // Writing moves the time, so it is kept here and put back afterwards. A publish that went by
    // size and time would count a.txt as unchanged and go on serving "hello".
    const fs::file_time_type when = fs::last_write_time(changed);
    client.write("a.txt", "HELLO");
    fs::last_write_time(changed, when);
    now["a.txt"] = "HELLO";
    // A file that became a folder, and one that left with its folder.
    fs::remove(client.path() / "empty.bin");
    // In the site the old copy of empty.bin has to make way before a folder can take its name.
    client.write("empty.bin/inner", "dentro");
    now.erase("empty.bin");
    now["empty.bin/inner"] = "dentro";
    fs::remove_all(client.path() / "data/sub");
    now.erase("data/sub/\xC3\xA1rea.map");

    const PublishSummary summary = publish_site();
    EXPECT_EQ(summary.removed, 1U);
    expect_site_serves(now);
    // The folder goes along with the last file in it.
    EXPECT_FALSE(fs::exists(out() / "cliente/data/sub"));
}

TEST_F(Publishing, NoTwoVersionsOfAPathShareTheTimeAndSizeCachesCheckThemBy) {
    // Sources with fixed times (unpacked from an archive) and one size; the older version comes back.
    const fs::path source = client.path() / "a.txt";
    const fs::path copy = out() / "cliente" / "a.txt";
    const fs::file_time_type fixed = fs::last_write_time(source);
    std::vector<fs::file_time_type> served;
    // All versions are five bytes long and get the same source time. With that time as T, the four
    // copies must carry T, then at least T+1 s, T+2 s and T+3 s, also when "AAAAA" returns.
    for (const char* version : {"AAAAA", "BBBBB", "AAAAA", "CCCCC"}) {
        client.write("a.txt", version);
        fs::last_write_time(source, fixed);
        publish_site();
        ASSERT_EQ(read_file(copy), version);
        served.push_back(fs::last_write_time(copy));
    }
    EXPECT_EQ(served[0], fixed);
    // A whole second apart, because HTTP dates carry no fractions: two copies closer than that
    // could look the same to a cache.
    for (std::size_t i = 1; i < served.size(); ++i) EXPECT_GE(served[i], served[i - 1] + std::chrono::seconds(1)) << i;

    // An unchanged release still leaves the later copy as it is.
    const Snapshot before = snapshot(out());
    // The copy is now at least three seconds ahead of its source, so a publish that asked for
    // equal times would copy it again here.
    EXPECT_EQ(publish_site().counts.copied, 0U);
    EXPECT_EQ(snapshot(out()), before);
}

// ---- chunk indexes of large files ----

// Bytes no two runs of a chunker find alike by chance, as in a game archive.
std::string noise(std::size_t n, std::uint64_t seed) {
    // The standard fixes this generator's output for a given seed, so a failure can be repeated
    // with the same bytes. Calls use different seeds to get files with nothing in common.
    std::mt19937_64 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFFU);
    return bytes;
}

// 6 MiB, or 6,291,456 bytes. It must not fall below INDEX_MIN_FILE_BYTES, or the files of this
// size would get no index.
constexpr std::size_t BIG = 6U << 20U;

fs::path with_suffix(const fs::path& copy, std::string_view suffix) {
    fs::path path = copy;
    // Appends to the full name, so "big.pak" becomes "big.pak.v2index"; the / operator would add a
    // folder step and replace_extension would lose ".pak".
    path += std::string(suffix);
    return path;
}
// The index's top, which the signed manifest names, and its chunk list.
fs::path index_beside(const fs::path& copy) { return with_suffix(copy, update::INDEX_SUFFIX); }
fs::path list_beside(const fs::path& copy) { return with_suffix(copy, update::CHUNK_LIST_SUFFIX); }

// The index beside a published copy, checked to describe that copy's bytes chunk by chunk.
update::ChunkIndex expect_index_describes(const fs::path& copy) {
    const std::string bytes = read_file(copy);
    const std::optional<update::ChunkIndex> index =
        update::parse_chunk_index(read_file(index_beside(copy)), read_file(list_beside(copy)));
    // Reported here, with an empty index returned, so the caller continues without reading through
    // an empty optional.
    if (!index) {
        ADD_FAILURE() << "no readable index beside " << copy;
        return {};
    }
    EXPECT_EQ(index->params, update::CHUNK_PARAMS);
    EXPECT_EQ(index->file_size, bytes.size());
    // The end of the chunks seen so far. Each chunk must start exactly there, which rules out gaps
    // and overlaps, and the last one must end at the file's size.
    std::uint64_t at = 0;
    for (const update::Chunk& chunk : index->chunks) {
        EXPECT_EQ(chunk.offset, at);
        EXPECT_EQ(chunk.hash, update::chunk_hash(reinterpret_cast<const unsigned char*>(bytes.data()) + at, chunk.length))
            << "the chunk at " << at;
        at += chunk.length;
    }
    EXPECT_EQ(at, bytes.size());
    // With a maximum of 4, a file of 10 needs more than 10 / 4 = 2 chunks. For an exact multiple
    // this asks for one more than the bare minimum, so it would fail if each chunk had the
    // greatest length.
    EXPECT_GT(index->chunks.size(), bytes.size() / update::CHUNK_PARAMS.max_bytes);
    return *index;
}

TEST_F(Publishing, AFileFromTheThresholdUpGetsAnIndexThatTheSignedManifestNames) {
    const std::string big = noise(BIG, 1);
    client.write("data/big.pak", big);
    // Exactly at the threshold, and the next file one byte under it, so the limit itself must
    // count as large.
    client.write("data/at.pak", noise(update::INDEX_MIN_FILE_BYTES, 2));
    client.write("data/below.pak", noise(update::INDEX_MIN_FILE_BYTES - 1, 3));
    const PublishSummary first = publish_site();
    // There was no earlier release to compare with, so there is no delta to report.
    EXPECT_TRUE(first.deltas.empty());

    const fs::path copies = out() / "cliente" / "data";
    expect_index_describes(copies / "big.pak");
    expect_index_describes(copies / "at.pak");
    EXPECT_FALSE(fs::exists(index_beside(copies / "below.pak")));
    EXPECT_FALSE(fs::exists(list_beside(copies / "below.pak")));
    EXPECT_FALSE(fs::exists(index_beside(out() / "cliente" / "a.txt")));

    // Read back with the launcher's own reader of the member.
    const update::SignedIndexMap signed_indexes = update::signed_indexes_of(verified_manifest());
    ASSERT_EQ(signed_indexes.size(), 2U);
    for (const char* rel : {"data/big.pak", "data/at.pak"}) {
        const std::string index = read_file(index_beside(out() / "cliente" / rel));
        ASSERT_EQ(signed_indexes.count(rel), 1U) << rel;
        EXPECT_EQ(signed_indexes.at(rel).sha256_hex, sha256_hex_of(index)) << rel;
        EXPECT_EQ(signed_indexes.at(rel).size, index.size()) << rel;
    }
    // The client files the reply names are the client's, never an index.
    EXPECT_EQ(reply().find("files")->if_object()->size(), CLIENT.size() + 3);

    const Snapshot before = snapshot(out());
    const PublishSummary again = publish_site();
    EXPECT_EQ(again.counts.copied, 0U);
    EXPECT_TRUE(again.deltas.empty());
    EXPECT_EQ(snapshot(out()), before);
}

// One way a large file changes between releases, with bounds on the bytes that a holder of the old
// copy has to fetch. The name becomes part of the test's name, where gtest allows only letters,
// digits and underscores.
struct Change {
    const char* name;
    std::function<std::string(const std::string&)> apply;
    std::uint64_t least_fetched;  // of the file's bytes, the index aside
    std::uint64_t most_fetched;
};

class ChangedLargeFiles : public Publishing, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedLargeFiles, ThePreviousReleasesPlayersFetchTheIndexAndTheChangedChunks) {
    const std::string old_bytes = noise(BIG, 7);
    client.write("big.pak", old_bytes);
    publish_site();
    const fs::path copy = out() / "cliente" / "big.pak";
    // Both times are taken now because the second publish replaces these files.
    const fs::file_time_type old_top_time = fs::last_write_time(index_beside(copy));
    const fs::file_time_type old_list_time = fs::last_write_time(list_beside(copy));

    const std::string new_bytes = GetParam().apply(old_bytes);
    client.write("big.pak", new_bytes);
    client.write("new.pak", noise(BIG, 8));  // no previous copy: nothing to weigh a delta against
    const PublishSummary summary = publish_site();
    ASSERT_EQ(read_file(copy), new_bytes);
    expect_index_describes(copy);
    const std::string top = read_file(index_beside(copy));
    const std::string list = read_file(list_beside(copy));
    EXPECT_EQ(update::signed_indexes_of(verified_manifest()).at("big.pak").sha256_hex, sha256_hex_of(top));
    // A one-byte change leaves the index files the size they were: only their times can tell
    // caches apart.
    EXPECT_GE(fs::last_write_time(index_beside(copy)), old_top_time + std::chrono::seconds(1));
    EXPECT_GE(fs::last_write_time(list_beside(copy)), old_list_time + std::chrono::seconds(1));

    ASSERT_EQ(summary.deltas.size(), 1U);
    const auto& [rel, cost] = summary.deltas.front();
    EXPECT_EQ(rel, "big.pak");
    EXPECT_EQ(cost.file_bytes, new_bytes.size());
    // The top always, some of the list, and the file's bytes the old copy lacks.
    ASSERT_GE(cost.fetch_bytes, top.size());
    EXPECT_GE(cost.fetch_bytes - top.size(), GetParam().least_fetched);
    // How much of the chunk list is needed depends on where the change falls, so the bound allows
    // for all of it.
    EXPECT_LE(cost.fetch_bytes - top.size(), GetParam().most_fetched + list.size());
    EXPECT_LE(cost.requests, 3U);
}

// The bounds for small changes allow two chunks of this size: the one the change falls in, and a
// neighbour in case the boundary between them moves.
constexpr std::uint64_t MAX_CHUNK = update::CHUNK_PARAMS.max_bytes;

// The insertion shifts everything behind it by 1000 bytes, so its bound holds only if chunk
// boundaries follow the content. Cut at fixed offsets, the last two thirds of the file, about 4
// MiB, would be fetched again. WhollyDifferent has BIG as both bounds: the old copy is no help,
// and no byte may be counted twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedLargeFiles,
    ::testing::Values(
        Change{"OneByte",
               [](const std::string& old) {
                   std::string changed = old;
                   // XOR with a value other than zero changes the byte whatever it was, so the two
                   // versions are sure to differ.
                   changed[BIG / 2] = static_cast<char>(changed[BIG / 2] ^ 0x5A);
                   return changed;
               },
               1, 2 * MAX_CHUNK},
        Change{"ThousandBytesInserted",
               [](const std::string& old) { return old.substr(0, BIG / 3) + noise(1000, 9) + old.substr(BIG / 3); },
               1000, 1000 + 2 * MAX_CHUNK},
        Change{"WhollyDifferent", [](const std::string&) { return noise(BIG, 10); }, BIG, BIG}),
    [](const ::testing::TestParamInfo<Change>& c) { return std::string(c.param.name); });

TEST_F(Publishing, AnIndexGoesWithItsFileAndWhenItsFileFallsBelowTheThreshold) {
    client.write("gone.pak", noise(BIG, 11));
    client.write("shrunk.pak", noise(BIG, 12));
    publish_site();
    // The names are spelled out rather than built from the suffix constants, so they also pin what
    // those suffixes are.
    for (const char* name : {"gone.pak.v2index", "gone.pak.v2chunks", "shrunk.pak.v2index", "shrunk.pak.v2chunks"}) {
        ASSERT_TRUE(fs::exists(out() / "cliente" / name)) << name;
    }

    fs::remove(client.path() / "gone.pak");
    // At 1 MiB the file is under the threshold: it stays published, but its index and chunk list
    // must go.
    client.write("shrunk.pak", noise(1U << 20U, 13));
    const PublishSummary summary = publish_site();
    // Only gone.pak counts. The four index files that disappear with this release are not client
    // files.
    EXPECT_EQ(summary.removed, 1U);
    EXPECT_TRUE(summary.deltas.empty());
    for (const char* name : {"gone.pak", "gone.pak.v2index", "gone.pak.v2chunks", "shrunk.pak.v2index", "shrunk.pak.v2chunks"}) {
        EXPECT_FALSE(fs::exists(out() / "cliente" / name)) << name;
    }
    // With no indexed file left, the member is absent rather than empty.
    EXPECT_EQ(verified_manifest().find(update::INDEX_MEMBER), nullptr);
}

// ---- the order and expiry of releases ----

TEST_F(Publishing, EachNewReleaseIsSignedOneSerieAboveTheSitesAndAnUnchangedOneKeepsIt) {
    // A new site starts at the time of publishing.
    const std::uint64_t first = static_cast<std::uint64_t>(published_at);
    EXPECT_EQ(publish_site().serie, first);
    EXPECT_EQ(verified_manifest().number("serie", 0), static_cast<double>(first));
    EXPECT_EQ(verified_manifest().find("expira"), nullptr);
    published_at += 60;
    // A minute has passed but the client is the same, so the serie stays: time alone does not make
    // a release.
    EXPECT_EQ(publish_site().serie, first);

    client.write("a.txt", "second");
    // From here on the serie follows the site's own, not the clock, which already stands at first
    // + 60.
    EXPECT_EQ(publish_site().serie, first + 1);
    client.write("new.txt", "third");
    EXPECT_EQ(publish_site().serie, first + 2);
    EXPECT_EQ(verified_manifest().number("serie", 0), static_cast<double>(first + 2));
    expect_site_serves({{"a.txt", "second"},
                        {"data/a b.dat", std::string(3000, 'x')},
                        {"data/sub/\xC3\xA1rea.map", "mapa"},
                        {"empty.bin", ""},
                        {"new.txt", "third"}});

    // A site made before releases carried a serie starts from the clock too; one signed by a
    // former key goes on from its serie.
    write_replacing(out() / ENVELOPE_FILE, sign_manifest(R"({"cliente": {}})", key));
    // This envelope has no serie to go on from, so the clock decides again, and it is still 60
    // seconds past its start.
    EXPECT_EQ(publish_site().serie, first + 60);
    const SigningKey former = SigningKey::generate();
    write_replacing(out() / ENVELOPE_FILE, sign_manifest(R"({"serie": 41, "cliente": {}})", former));
    // 41 + 1, far below the clock: a serie that can be read is preferred to the time, although its
    // signature was made with a different key.
    EXPECT_EQ(publish_site().serie, 42U);
    EXPECT_EQ(verified_manifest().number("serie", 0), 42);
}

TEST_F(Publishing, ASiteBuiltFromNothingAgainIsSignedAboveTheOneBefore) {
    // A job that builds the site anew at every release: each release must still outrank the last.
    const std::uint64_t before = publish_site().serie;
    fs::remove_all(out());
    client.write("a.txt", "next release");
    // With the site gone no earlier serie can be read, so the clock alone keeps the order. Here
    // the new serie is the old one plus 3600. It would fail to rise if the clock had not moved.
    published_at += 3600;
    const std::uint64_t after = publish_site().serie;
    EXPECT_GT(after, before);
    EXPECT_EQ(verified_manifest().number("serie", 0), static_cast<double>(after));
}

TEST_F(Publishing, TheLaunchersOwnFilesAreLeftOutAndNamed) {
    // A client folder a launcher has run in.
    client.write(".veyra2_serie.json", R"({"chave": "00", "serie": 9})");
    client.write(".veyra2_cache.json", "{}");
    client.write("launcher_lang.txt", "en");
    client.write("veyra2-launcher.log", "a line");
    client.write("data/big.pak.part", "a prefix");
    const PublishSummary summary = publish_site();
    // The order counts too: paths are sorted by their bytes, so the names with a leading dot come
    // first. The ".part" file is left out although it lies in a subfolder.
    EXPECT_EQ(summary.left_out, (std::vector<std::string>{".veyra2_cache.json", ".veyra2_serie.json", "data/big.pak.part",
                                                          "launcher_lang.txt", "veyra2-launcher.log"}));
    EXPECT_EQ(summary.files, CLIENT.size());
    expect_site_serves(CLIENT);
}
TEST_F(Publishing, AnExpiryIsSignedOnlyWhenAskedFor) {
    constexpr std::int64_t NOW = 1'765'000'000;  // 2025-12-06T05:46:40Z
    // Makes its own request, as publish_site has no parameter for an expiry. The clock stands
    // still, so the dates follow from the calendar: 6 December plus 7 days is 13 December, and
    // plus 30 days is 5 January.
    const auto publish_valid_for = [&](std::optional<int> days) {
        PublishRequest request;
        request.key_file = key_file;
        request.client = client.path();
        request.site_url = "https://127.0.0.1:8443";
        request.out = out();
        request.valid_days = days;
        request.seconds_now = [] { return NOW; };
        return publish(request);
    };
    const PublishSummary week = publish_valid_for(7);
    EXPECT_EQ(week.serie, static_cast<std::uint64_t>(NOW));
    EXPECT_EQ(week.expira, "2025-12-13T05:46:40Z");
    EXPECT_EQ(verified_manifest().text("expira"), "2025-12-13T05:46:40Z");

    // Asking again re-signs the same files with a new expiry: publishing on a schedule keeps a
    // release alive.
    const PublishSummary later = publish_valid_for(30);
    // Neither the files nor the clock have moved, so the new expiry alone makes this a release of
    // its own, one serie higher.
    EXPECT_EQ(later.serie, static_cast<std::uint64_t>(NOW) + 1);
    EXPECT_EQ(verified_manifest().text("expira"), "2026-01-05T05:46:40Z");

    // An operator who stops asking gets a release that never expires.
    const PublishSummary open = publish_valid_for(std::nullopt);
    EXPECT_EQ(open.serie, static_cast<std::uint64_t>(NOW) + 2);
    EXPECT_EQ(open.expira, std::nullopt);
    EXPECT_EQ(verified_manifest().find("expira"), nullptr);
    EXPECT_EQ(verified_manifest().number("serie", 0), static_cast<double>(NOW + 2));
}

TEST_F(Publishing, AnEnvelopeWhoseSerieCannotBeReadStopsThePublish) {
    publish_site();
    // Leaves something to publish in each round, so an untouched site shows that the envelope is
    // read before anything is written.
    client.write("a.txt", "changed");
    // Text that is not JSON, an envelope cut off after 40 characters, a serie given as a string
    // and one with a fraction. Falling back to the clock could place the next release at or below
    // one already out, so the publish has to stop.
    for (const std::string& envelope :
         {std::string("not json"), sign_manifest(R"({"serie": 7, "cliente": {}})", key).substr(0, 40),
          trust::envelope_text(R"({"serie": "7", "cliente": {}})", std::string(64, 's')),
          trust::envelope_text(R"({"serie": 2.5, "cliente": {}})", std::string(64, 's'))}) {
        SCOPED_TRACE(envelope);
        write_replacing(out() / ENVELOPE_FILE, envelope);
        // Taken once the broken envelope is in place, so the comparison also shows that publish
        // did not replace it.
        const Snapshot before = snapshot(out());
        EXPECT_THROW(publish_site(), PublishError);
        EXPECT_EQ(snapshot(out()), before);
    }
}

TEST(ManifestSigning, RefusesASerieOrExpiryTheLauncherWouldDrop) {
    const SigningKey key = SigningKey::generate();
    // 9007199254740992 is 2^53. From there a double no longer holds every integer: 2^53 + 1 rounds
    // to 2^53, so two different series could read as equal.
    for (const char* manifest :
         {R"({"serie": -1, "cliente": {}})", R"({"serie": 1.5, "cliente": {}})", R"({"serie": "3", "cliente": {}})",
          R"({"serie": 9007199254740992, "cliente": {}})", R"({"expira": "2026-01-01", "cliente": {}})",
          R"({"expira": 20260101, "cliente": {}})"}) {
        EXPECT_THROW(static_cast<void>(sign_manifest(manifest, key)), SigningError) << manifest;
    }
    // The limits that still pass are 0 and 2^53 - 1. An expiry with a time and an offset from UTC
    // is accepted, while the bare date above is not.
    for (const char* manifest : {R"({"serie": 0, "cliente": {}})", R"({"serie": 9007199254740991, "cliente": {}})",
                                 R"({"expira": "2026-01-01T00:00:00+01:00", "cliente": {}})"}) {
        EXPECT_NO_THROW(static_cast<void>(sign_manifest(manifest, key))) << manifest;
    }
}

// One reason to refuse a publish. arrange gets the fixture as well as the request, since some
// reasons lie in the files and others in the settings; says must appear in the exception's
// message.
struct Refusal {
    const char* name;
    std::function<void(Publishing&, PublishRequest&)> arrange;
    const char* says;
};

class PublishRefusals : public Publishing, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PublishRefusals, NothingIsWritten) {
    PublishRequest request;
    request.key_file = key_file;
    request.client = client.path();
    request.site_url = "https://127.0.0.1:8443";
    request.out = out();
    // Runs last, so it can replace the fields set above as well as alter the files on disk.
    GetParam().arrange(*this, request);
    try {
        publish(request);
        ADD_FAILURE() << "published";
    } catch (const std::exception& failure) {
        // The type of the exception is left open, but its text must name the cause, so a publish
        // that fails for some other reason does not pass.
        EXPECT_NE(std::string(failure.what()).find(GetParam().says), std::string::npos) << failure.what();
    }
    // Nothing but publish creates this folder, so its absence shows that the refusal came before
    // the first write.
    EXPECT_FALSE(fs::exists(out()));
}

// Colon and backslash are plain characters in a Linux file name but mark drives and folders on
// Windows. CaseTwins counts on the a.txt in CLIENT, which is the same file as A.TXT where case is
// ignored. The byte FF occurs in no valid UTF-8 text. "/templates/" is where the site keeps its
// envelope, so client files may not be served from there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishRefusals,
    ::testing::Values(
        Refusal{"KeyReadableByOthers",
                [](Publishing& fixture, PublishRequest&) { fs::permissions(fixture.key_file, fs::perms::group_read, fs::perm_options::add); },
                "other users"},
        Refusal{"DrivePath", [](Publishing& fixture, PublishRequest&) { fixture.client.write("data/c:x", "1"); }, "data/c:x"},
        Refusal{"Backslash", [](Publishing& fixture, PublishRequest&) { fixture.client.write("a\\..\\b", "1"); }, "a\\..\\b"},
        Refusal{"CaseTwins", [](Publishing& fixture, PublishRequest&) { fixture.client.write("A.TXT", "1"); }, "A.TXT"},
        Refusal{"NotUtf8", [](Publishing& fixture, PublishRequest&) { fixture.client.write("bad\xFF", "1"); }, "UTF-8"},
        // They would stand where the index of "data/x" is served.
        Refusal{"IndexName", [](Publishing& fixture, PublishRequest&) { fixture.client.write("data/x.v2index", "1"); },
                "data/x.v2index"},
        Refusal{"ChunkListName",
                [](Publishing& fixture, PublishRequest&) { fixture.client.write("data/x.v2chunks", "1"); },
                "data/x.v2chunks"},
        Refusal{"KeyInsideClient",
                [](Publishing& fixture, PublishRequest& r) {
                    // Inside the client folder the private key would be published as one of its
                    // files.
                    r.key_file = fixture.client.path() / "release.pem";
                    write_private_key(r.key_file, fixture.key);
                },
                "release key"},
        Refusal{"PlainHttp", [](Publishing&, PublishRequest& r) { r.site_url = "http://127.0.0.1"; }, "https://"},
        Refusal{"BasePathOverSiteFiles", [](Publishing&, PublishRequest& r) { r.base_path = "/templates/"; }, "/templates/"},
        Refusal{"LauncherWithoutRuntime",
                [](Publishing& fixture, PublishRequest& r) {
                    fixture.site.write("pkg/Veyra 2.exe", "exe");
                    // The folder holds the executable but no "_internal" beside it, and the
                    // message must name what is absent.
                    r.launcher = LauncherPackage{fixture.site.path() / "pkg", "2026-10-12.1"};
                },
                "_internal"},
        Refusal{"ValidForNoDays", [](Publishing&, PublishRequest& r) { r.valid_days = 0; }, "validity"},
        Refusal{"ValidPastTenYears", [](Publishing&, PublishRequest& r) { r.valid_days = MAX_VALID_DAYS + 1; },
                "validity"}),
    [](const ::testing::TestParamInfo<Refusal>& c) { return std::string(c.param.name); });

// ---- the launcher package ----

struct ZipMember {
    std::string content;
    // True if the owner, group or others may execute. On a folder these bits mean the right to
    // enter it, which is why the folders expected below carry true.
    bool executable = false;
    friend bool operator==(const ZipMember&, const ZipMember&) = default;
};

// Every member of a ZIP, read back with libzip; folders have an empty content.
std::map<std::string, ZipMember> unzip(const fs::path& file) {
    std::map<std::string, ZipMember> out;
    int error = 0;
    // The archive is only read, so it is let go with zip_discard, which writes nothing back. One
    // that cannot be opened gives an empty map, which then differs from the expected members.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(file.c_str(), ZIP_RDONLY, &error), zip_discard);
    if (!archive) return out;
    const zip_int64_t n = zip_get_num_entries(archive.get(), 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive.get(), i, 0, &stat);
        ZipMember member;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes);
        // For members made on Unix the upper 16 bits hold the file mode, so after the shift 0755 &
        // 0111 is not zero and 0644 & 0111 is. Other systems use the field differently, hence the
        // test of system.
        member.executable = system == ZIP_OPSYS_UNIX && ((attributes >> 16U) & 0111U) != 0;
        // Destroyed at the end of each round, so a member is closed before the archive it belongs
        // to.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(zip_fopen_index(archive.get(), i, 0), zip_fclose);
        member.content.resize(stat.size);
        if (entry && stat.size > 0) zip_fread(entry.get(), member.content.data(), stat.size);
        out[stat.name] = member;
    }
    return out;
}

TEST_F(Publishing, TheLauncherPackageIsASignedReproducibleZip) {
    const fs::path package = site.path() / "pkg";
    site.write("pkg/Veyra 2.exe", "exe bytes");
    // The executable alone gets the bit, and the archive has to keep the difference: the library
    // and the font are expected back without it.
    fs::permissions(package / "Veyra 2.exe", fs::perms::owner_exec, fs::perm_options::add);
    site.write("pkg/_internal/libveyra2.so", std::string(5000, 'L'));
    site.write("pkg/_internal/assets/fonts/Inter.ttf", "font");

    publish_site(LauncherPackage{package, "2026-10-12.1"});
    const fs::path zip = out() / "launcher/veyra2-launcher-2026-10-12.1.zip";
    const std::string bytes = read_file(zip);
    // Folders are members of their own, with names that end in a slash. Comparing whole maps makes
    // a surplus member fail as well as a missing one.
    const std::map<std::string, ZipMember> expected = {
        {"Veyra 2.exe", {"exe bytes", true}},
        {"_internal/", {"", true}},
        {"_internal/assets/", {"", true}},
        {"_internal/assets/fonts/", {"", true}},
        {"_internal/assets/fonts/Inter.ttf", {"font", false}},
        {"_internal/libveyra2.so", {std::string(5000, 'L'), false}},
    };
    EXPECT_EQ(unzip(zip), expected);

    const json::Value info = json::parse(read_file(out() / "templates/veyra2/launcher.json"));
    EXPECT_EQ(info.text("version"), "2026-10-12.1");
    EXPECT_EQ(info.text("url"), "https://127.0.0.1:8443/launcher/veyra2-launcher-2026-10-12.1.zip");
    EXPECT_EQ(info.text("zip_crc"), crc_text_of(bytes));
    const json::Value manifest = verified_manifest();
    const json::Value* signed_launcher = manifest.find("launcher");
    ASSERT_NE(signed_launcher, nullptr);
    EXPECT_EQ(signed_launcher->text("version"), "2026-10-12.1");
    EXPECT_EQ(signed_launcher->text("zip_sha256"), sha256_hex_of(bytes));

    // Other file times must not reach the archive.
    fs::last_write_time(package / "_internal/libveyra2.so", fs::last_write_time(zip) - std::chrono::hours(30));
    publish_site(LauncherPackage{package, "2026-10-12.1"});
    EXPECT_EQ(read_file(zip), bytes);

    // Publishing the client alone keeps the package on offer, still signed.
    const Snapshot before = snapshot(out());
    // No package is passed this time, so the earlier one has to be carried over. Equal snapshots
    // cover the zip, launcher.json and the envelope that names it.
    publish_site();
    EXPECT_EQ(snapshot(out()), before);
}

}  // namespace
}  // namespace veyra::release
