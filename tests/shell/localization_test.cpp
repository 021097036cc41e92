/*
 * Checks which language the launcher takes from launcher_lang.txt, how a press moves to the next
 * one and stores it, and how tr turns Portuguese source text into the chosen language. The file
 * tests write the file before making the launcher, since its language is checked straight after
 * construction. Portuguese is both the default and the key of each lookup, so text without a
 * translation shows as it is.
 */
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/localization.hpp"
#include "support/launcher_fixture.hpp"
#include "update/synced_folder.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;
using testing::read_file;

class LanguageFileTest : public LauncherTest {};

// Whether taking the write permission off a folder stops this process from making files in it.
bool folder_modes_bind() {
#ifdef _WIN32
    return false;  // the read-only attribute of a folder does not stop files being made in it
#else
    return geteuid() != 0;  // root writes anywhere
#endif
}

TEST_F(LanguageFileTest, OnlyAnExactCodeSelectsALanguage) {
    // Blanks around the code are dropped, among them the no-break space (C2 A0) and the
    // ideographic space (E3 80 80), but a byte order mark is not. The literals are split before
    // "en" because a hex escape would otherwise swallow the "e" as one more digit.
    const struct {
        const char* content;
        const char* expected;
    } cases[] = {
        {"en", "en"},          {"en\n", "en"},         {"  es \r\n", "es"},   {"pt", "pt"},
        {"EN", "pt"},          {"fr", "pt"},           {"\xEF\xBB\xBF" "en", "pt"},
        {"e\xFFn", "pt"},      {"", "pt"},             {"en es", "pt"},
        {"\xC2\xA0" "en\xE3\x80\x80", "en"}, {"\t en  ", "en"},
    };
    for (const auto& c : cases) {
        client.write("launcher_lang.txt", c.content);
        make_launcher();
        EXPECT_EQ(launcher->lang, c.expected) << '"' << c.content << '"';
        // The old launcher goes before the next file is written, so each case is read by a new
        // one.
        launcher.reset();
    }
}

TEST_F(LanguageFileTest, AMissingFileMeansPortuguese) {
    EXPECT_EQ(make_launcher().lang, "pt");
}

TEST_F(LanguageFileTest, ThreePressesReturnToPortugueseAndEachIsStored) {
    make_launcher();
    // Counted after construction, so that only the frames drawn by the presses make up the
    // difference of three.
    const std::size_t frames = window.frames_shown();
    for (const char* expected : {"en", "es", "pt"}) {
        launcher->_cycle_lang();
        EXPECT_EQ(launcher->lang, expected);
        EXPECT_EQ(read_file(client.path() / "launcher_lang.txt"), expected);
    }
    EXPECT_EQ(window.frames_shown(), frames + 3);
    // The stored file is the only one left behind; no temporary neighbour remains after the
    // presses.
    EXPECT_FALSE(std::filesystem::exists(client.path() / "launcher_lang.txt.tmp"));
}

TEST_F(LanguageFileTest, AnUnwritableFolderStillChangesTheLanguageForThisRun) {
    namespace fs = std::filesystem;
    if (folder_modes_bind()) {
        // Without the write bit no entry can be added; the execute bit stays so that files inside
        // can still be reached by name.
        fs::permissions(client.path(), fs::perms::owner_read | fs::perms::owner_exec);
        make_launcher();
    } else {
        // A missing folder stands in for a read-only one.
        testing::ScopedEnv missing("MERIDAX_CLIENT_ROOT", (client.path() / "absent" / "deeper").string());
        make_launcher();
    }
    const std::size_t frames = window.frames_shown();
    launcher->_cycle_lang();
    EXPECT_EQ(launcher->lang, "en");
    // The failed write does not stop the new language from being drawn.
    EXPECT_EQ(window.frames_shown(), frames + 1);
    // Without the write bit an ordinary user could not remove the folder's contents afterwards.
    fs::permissions(client.path(), fs::perms::owner_all);
}

TEST(Translation, LooksUpTheExactPortugueseText) {
    EXPECT_EQ(tr("en", "Cliente pronto. Boa caçada!"), "Client ready. Happy hunting!");
    // A sentence with no entry comes back unchanged, even when it differs from a known one by a
    // single word.
    EXPECT_EQ(tr("en", "Cliente atualizado. Boa caçada!"), "Cliente atualizado. Boa caçada!");
    EXPECT_EQ(tr("es", "%d mundos \u00b7 "), "%d mundos \u00b7 ");
    // The placeholder and the trailing blank are part of the key and survive translation, so the
    // caller can fill the number in afterwards.
    EXPECT_EQ(tr("en", "%d mundos \u00b7 "), "%d worlds \u00b7 ");
    EXPECT_EQ(tr("es", "NOTÍCIAS"), "NOTICIAS");
    // Case counts: the entry is "NOTÍCIAS", and this text also lacks the accent.
    EXPECT_EQ(tr("en", "noticias"), "noticias");
    EXPECT_EQ(tr("pt", "TENTAR DE NOVO"), "TENTAR DE NOVO");
    // An unknown language code behaves like Portuguese.
    EXPECT_EQ(tr("fr", "TENTAR DE NOVO"), "TENTAR DE NOVO");
    EXPECT_EQ(tr("es", "TENTAR DE NOVO"), "REINTENTAR");
    const std::string synced(update::SYNCED_FOLDER_STATUS);
    EXPECT_EQ(tr("en", synced), "Client ready. Game folder in OneDrive: syncing may lock files.");
    EXPECT_EQ(tr("es", synced), "Cliente listo. Carpeta del juego en OneDrive: la sincronizacion puede bloquear archivos.");
}

// A status that names a folder is translated around the name, which stays as it was posted.
TEST(Translation, CarriesTheFolderOfAFilledInStatusOver) {
    // The "%s" and the non-ASCII letter show that the folder name is carried over byte for byte
    // and never read as a format.
    const std::string folder = "C:\\Program Files\\Veyra 2 \xc3\x87 %s";
    const std::string posted = "Sem permissao para gravar na pasta do jogo: " + folder;
    EXPECT_EQ(tr("en", posted), "No permission to write to the game folder: " + folder);
    EXPECT_EQ(tr("es", posted), "Sin permiso para escribir en la carpeta del juego: " + folder);
    EXPECT_EQ(tr("pt", posted), posted);
    // Only the entry's whole lead counts.
    EXPECT_EQ(tr("en", "Sem permissao para gravar na pasta"), "Sem permissao para gravar na pasta");
    // Text that starts with an already filled-in number matches no lead and stays as posted.
    EXPECT_EQ(tr("en", "12 jogadores"), "12 jogadores");
}

TEST(Translation, TheWelcomeSlideFollowsTheLanguage) {
    testing::TempDir dir;
    testing::ScopedEnv root("MERIDAX_CLIENT_ROOT", dir.path().string());
    // Written before the launcher is made, so that it starts in Spanish.
    dir.write("launcher_lang.txt", "es");
    ui::HeadlessWindow window;
    Launcher launcher(window, LauncherServices{});
    EXPECT_EQ(launcher._carousel_slides().at(0).text("titulo"), "Bienvenido a Veyra 2");
    // One press from "es" wraps round to "pt", and the slides asked for again follow it.
    launcher._cycle_lang();
    EXPECT_EQ(launcher._carousel_slides().at(0).text("titulo"), "Bem-vindo ao Veyra 2");
}

}  // namespace
}  // namespace veyra
