// The update worker against a server that replays older or expired signed releases: what it
// downloads, what it keeps in the client folder, what it says, logs and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/update_site.hpp"
#include "trust/kept_serie.hpp"
#include "trust/release_order.hpp"
#include "trust/signed_time.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using testing::UpdateSite;

// The clock UpdateSite gives the envelope check.
constexpr std::int64_t NOW = 1'765'000'000;
// One text covers the three refusals in the table below, an older serie, a missing serie and an
// expired envelope. Only the log line and the report tell them apart, so a refused case has to
// check those two as well as this status.
constexpr std::string_view REFUSED_STATUS =
    "Nao foi possivel conferir a assinatura da atualizacao. Tente de novo em instantes.";

// Reads the number back from disk with the same file and public key that save_kept_serie is given
// below, so a check sees what the run left in the folder and not something the worker merely
// remembers.
std::optional<std::uint64_t> kept_in(const UpdateSite& site) {
    return trust::load_kept_serie(trust::kept_serie_file(site.root()), site.key.public_key());
}

// The contexto must match in full, but it may stand on any line, so other log lines do not disturb
// the check.
bool logged(const UpdateSite& site, std::string_view contexto) {
    return std::any_of(site.log.begin(), site.log.end(), [&](const auto& line) { return line.contexto == contexto; });
}

// One start of the worker against one signed envelope. The value of trusted picks the set of
// checks. The last two fields are read only for a refusal, which is why the trusted rows leave
// them empty.
struct ReplayCase {
    const char* name;
    // With nullopt no file is written before the run, as on a first start.
    std::optional<std::uint64_t> kept_before;
    json::Object members;  // signed beside "cliente"
    bool trusted;
    // In the refused rows this equals kept_before: a refusal neither moves the kept number nor
    // creates one.
    std::optional<std::uint64_t> kept_after;
    const char* contexto;  // logged when refused
    const char* report;    // reported when refused
};

TEST(ReleaseOrderUpdate, TheWorkerDownloadsOnlyFromAnEnvelopeInOrderAndInTime) {
    // NOW is a Unix time in seconds. The expiry quoted in the expired row's report lies one day
    // and one second before it, so that text also pins the tolerance at 86400 seconds. The last
    // row expired only 3600 seconds ago and is still accepted.
    const ReplayCase cases[] = {
        {"without members while none is kept", std::nullopt, {}, true, std::nullopt, "", ""},
        {"a higher serie", 3, {{"serie", 4}}, true, 4, "", ""},
        {"a lower serie",
         5,
         {{"serie", 4}},
         false,
         5,
         "assinatura do release ANTIGA",
         "assinatura do release antiga (serie 4, guardada 5)"},
        {"no serie once one was kept",
         5,
         {},
         false,
         5,
         "assinatura do release SEM SERIE",
         "assinatura do release sem serie (guardada 5)"},
        {"expired past the tolerance",
         std::nullopt,
         {{"serie", 1}, {"expira", trust::signed_time_text(NOW - trust::EXPIRY_TOLERANCE_SECONDS - 1)}},
         false,
         std::nullopt,
         "assinatura do release EXPIRADA",
         "assinatura do release expirada (expira 2025-12-05T05:46:39Z)"},
        {"expired an hour ago, inside the tolerance",
         std::nullopt,
         {{"serie", 1}, {"expira", trust::signed_time_text(NOW - 3600)}},
         true,
         1,
         "",
         ""},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each row, so no kept serie, log line or report carries over from the row
        // before.
        UpdateSite site;
        site.publish("data/a.bin", "new bytes");
        site.write_local("data/a.bin", "old bytes");
        site.sign_members(c.members);
        if (c.kept_before)
            trust::save_kept_serie(trust::kept_serie_file(site.root()), site.key.public_key(), *c.kept_before);

        site.run();
        const std::vector<Message> messages = site.take_messages();

        // Checked for both outcomes: serie 4 over a kept 3 must leave 4, while serie 4 against a
        // kept 5 must leave 5.
        EXPECT_EQ(kept_in(site), c.kept_after);
        if (c.trusted) {
            EXPECT_EQ(testing::read_file(site.root() / "data/a.bin"), "new bytes");
            EXPECT_EQ(site.file_requests().size(), 1U);
            EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
            // The streamed front() is evaluated only when the expectation fails, that is, when
            // there is a report to show.
            EXPECT_TRUE(site.reports.empty()) << site.reports.front();
        } else {
            EXPECT_EQ(testing::read_file(site.root() / "data/a.bin"), "old bytes");
            // The refusal has to come before the download: an untouched local file alone would not
            // rule out bytes fetched and then thrown away.
            EXPECT_TRUE(site.file_requests().empty());
            EXPECT_EQ(site.statuses(messages).back(), REFUSED_STATUS);
            EXPECT_EQ(site.readies(messages), std::vector<std::string>{"TENTAR DE NOVO"});
            EXPECT_TRUE(logged(site, c.contexto));
            EXPECT_EQ(site.reports, std::vector<std::string>{c.report});
        }
    }
}

// Three runs on one site, so the number kept by the second run is what the third is judged
// against.
TEST(ReleaseOrderUpdate, AnOlderReleaseReplayedAfterANewerOneLeavesTheNewerClient) {
    UpdateSite site;
    site.publish("data/a.bin", "release 1");
    site.sign_members({{"serie", 1}});
    site.run();
    site.publish("data/a.bin", "release 2");
    site.sign_members({{"serie", 2}});
    site.run();
    ASSERT_EQ(testing::read_file(site.root() / "data/a.bin"), "release 2");
    ASSERT_EQ(kept_in(site), 2U);
    // One request for each release so far. The count must still be 2 after the replay.
    ASSERT_EQ(site.file_requests().size(), 2U);
    // Empties the queue, so that the last status read further down comes from the replay.
    static_cast<void>(site.take_messages());

    // Whoever sits on the way serves the first release again, envelope and bytes alike.
    site.publish("data/a.bin", "release 1");
    site.sign_members({{"serie", 1}});
    site.run();

    EXPECT_EQ(testing::read_file(site.root() / "data/a.bin"), "release 2");
    EXPECT_EQ(site.file_requests().size(), 2U);
    EXPECT_EQ(site.statuses(site.take_messages()).back(), REFUSED_STATUS);
    EXPECT_EQ(site.reports, std::vector<std::string>{"assinatura do release antiga (serie 1, guardada 2)"});
    EXPECT_EQ(kept_in(site), 2U);
}

// A failed read says nothing about the number in the file. If the worker saved serie 3 over the
// kept 5 here, the next start would accept the replay as well.
TEST(ReleaseOrderUpdate, AKeptSerieThatCannotBeReadIsLeftForTheNextStart) {
    UpdateSite site;
    const std::filesystem::path kept_file = trust::kept_serie_file(site.root());
    trust::save_kept_serie(kept_file, site.key.public_key(), 5);
    // Kept as raw text, so the comparison after the run also notices a rewrite that stores the
    // same number.
    const std::string kept_text = testing::read_file(kept_file);
    site.publish("data/a.bin", "replayed release");
    site.sign_members({{"serie", 3}});

    // A passing read error on this start: the replay gets through once, but the guard stays.
    update::UpdateSettings failing = site.settings();
    // Only the loader is replaced, in a copy of the settings. The later site.run() therefore reads
    // the real file.
    failing.envelope.load_serie = [](const std::filesystem::path&, const trust::PublicKey&)
        -> std::optional<std::uint64_t> { throw trust::KeptSerieUnreadable("cannot read the kept serie: I/O error"); };
    update::UpdateWorker(failing, site.queue)._work();
    static_cast<void>(site.take_messages());
    EXPECT_TRUE(logged(site, "serie guardada ilegivel"));
    EXPECT_EQ(testing::read_file(kept_file), kept_text);

    // The next start reads the file again and refuses the same envelope.
    site.write_local("data/a.bin", "kept bytes");
    site.run();
    // The local bytes were reset before this run, so finding them intact shows that this start did
    // not install the replay, whatever the earlier one left.
    EXPECT_EQ(testing::read_file(site.root() / "data/a.bin"), "kept bytes");
    EXPECT_EQ(site.statuses(site.take_messages()).back(), REFUSED_STATUS);
    EXPECT_EQ(site.reports.back(), "assinatura do release antiga (serie 3, guardada 5)");
    EXPECT_EQ(kept_in(site), 5U);
}

// The counterpart of the test above: here the read succeeds but the text is an object cut off
// after its key. No number can be recovered from it, so the release is accepted and its serie
// replaces the damaged file. Both cases log the same contexto, and the state of the file
// afterwards is what separates them.
TEST(ReleaseOrderUpdate, AKeptSerieThatReadsButIsDamagedIsWrittenAnew) {
    UpdateSite site;
    site.write_local(std::string(trust::SERIE_FILE_NAME), "{\"serie\": ");
    site.publish("data/a.bin", "release 4");
    site.sign_members({{"serie", 4}});
    site.run();
    EXPECT_EQ(testing::read_file(site.root() / "data/a.bin"), "release 4");
    EXPECT_TRUE(logged(site, "serie guardada ilegivel"));
    EXPECT_EQ(kept_in(site), 4U);
}

}  // namespace
}  // namespace veyra::update
