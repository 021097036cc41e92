/*
 * Turns Portuguese screen texts into the player's language and remembers which language that is.
 * Lookup scans a constant table, first for an exact match, then for a row whose beginning fits a
 * text completed at run time. The launcher keeps the current code in its lang field; a switch
 * changes that field, saves it under root, then redraws the button and the screen. A saved choice
 * that cannot be read as a known code falls back to Portuguese.
 */
#include "shell/localization.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/utf8.hpp"
#include "platform/platform.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

struct Translation {
    std::string_view pt;
    std::string_view en;
    std::string_view es;
};

// The first column is the key and is compared byte for byte, accents included, so rewording a
// Portuguese text where it is used means rewording it here too.
constexpr std::array<Translation, 26> I18N{{
    {"LAUNCHER OFICIAL", "OFFICIAL LAUNCHER", "LANZADOR OFICIAL"},
    {"NOTÍCIAS", "NEWS", "NOTICIAS"},
    {"STREAMERS PARCEIROS", "PARTNER STREAMERS", "STREAMERS SOCIOS"},
    {"SERVIDORES", "SERVERS", "SERVIDORES"},
    {"%d mundos \u00b7 ", "%d worlds \u00b7 ", "%d mundos \u00b7 "},
    {"%d ao vivo", "%d live", "%d en vivo"},
    {"AO VIVO", "LIVE", "EN VIVO"},
    {"%s jogadores", "%s players", "%s jugadores"},
    {"Total", "Total", "Total"},
    {"carregando...", "loading...", "cargando..."},
    {"nenhuma live agora", "no live streams", "sin transmisiones"},
    {"nenhum video", "no videos", "sin videos"},
    {"Bem-vindo ao Veyra 2", "Welcome to Veyra 2", "Bienvenido a Veyra 2"},
    {"Clique em Entrar no jogo quando o cliente terminar de atualizar.",
     "Click Enter Game once the client finishes updating.",
     "Haz clic en Entrar al juego cuando el cliente termine de actualizar."},
    {"ENTRAR NO JOGO", "ENTER GAME", "ENTRAR AL JUEGO"},
    {"Verificando arquivos...", "Checking files...", "Verificando archivos..."},
    {"Verificando launcher...", "Checking launcher...", "Verificando lanzador..."},
    {"Consultando servidor de atualizacao...", "Contacting update server...",
     "Consultando servidor de actualizacion..."},
    {"Nao foi possivel checar atualizacoes. Veja veyra2-launcher.log",
     "Could not check for updates. See veyra2-launcher.log",
     "No se pudo buscar actualizaciones. Ver veyra2-launcher.log"},
    {"Atualizacao indisponivel - jogando com o que ha.", "Update unavailable - playing with what's here.",
     "Actualizacion no disponible - jugando con lo que hay."},
    {"Cliente pronto. Boa caçada!", "Client ready. Happy hunting!", "Cliente listo. ¡Buena cacería!"},
    {"Refazendo arquivos que falharam...", "Retrying files that failed...", "Reintentando archivos que fallaron..."},
    {"Alguns arquivos nao baixaram. Clique em TENTAR DE NOVO.", "Some files did not download. Click TRY AGAIN.",
     "Algunos archivos no se descargaron. Haz clic en REINTENTAR."},
    {"TENTAR DE NOVO", "TRY AGAIN", "REINTENTAR"},
    {"Sem permissao para gravar na pasta do jogo: %s", "No permission to write to the game folder: %s",
     "Sin permiso para escribir en la carpeta del juego: %s"},
    {"Cliente pronto. Pasta do jogo no OneDrive: a sincronizacao pode travar arquivos.",
     "Client ready. Game folder in OneDrive: syncing may lock files.",
     "Cliente listo. Carpeta del juego en OneDrive: la sincronizacion puede bloquear archivos."},
}};

constexpr std::string_view FILLED_IN = "%s";

// A language file is a two-letter code; anything much larger is not one.
inline constexpr std::size_t MAX_LANG_FILE_BYTES = 4096;

}  // namespace

std::string tr(std::string_view lang, std::string_view text) {
    // Only codes with a column of their own get past this; a code added to LANGS alone would still
    // show Portuguese.
    if (lang != "en" && lang != "es") return std::string(text);
    for (const Translation& row : I18N) {
        if (row.pt == text) return std::string(lang == "en" ? row.en : row.es);
    }
    // Reached only without an exact match. "Sem permissao para gravar na pasta do jogo: D:\Veyra"
    // begins with a row's text before %s, so English gives "No permission to write to the game
    // folder: D:\Veyra".
    for (const Translation& row : I18N) {
        if (!row.pt.ends_with(FILLED_IN)) continue;
        const std::string_view lead = row.pt.substr(0, row.pt.size() - FILLED_IN.size());
        if (!text.starts_with(lead)) continue;
        std::string_view translated = lang == "en" ? row.en : row.es;
        // Cuts two bytes without looking, so a row whose Portuguese ends in %s must end in %s in
        // the other columns as well.
        translated.remove_suffix(FILLED_IN.size());
        return std::string(translated) + std::string(text.substr(lead.size()));
    }
    return std::string(text);
}

std::string_view next_lang(std::string_view lang) {
    const auto* it = std::find(LANGS.begin(), LANGS.end(), lang);
    // The increment runs only for a code that was found: "en" moves on to "es", while "es" reaches
    // the end and wraps to "pt".
    if (it == LANGS.end() || ++it == LANGS.end()) return LANGS.front();
    return *it;
}

std::string Launcher::t(std::string_view text) const {
    return std::string(tr(lang, text));
}

std::filesystem::path Launcher::_lang_file() const {
    return root / std::filesystem::path(std::string(LANGUAGE_FILE_NAME));
}

std::string Launcher::_load_lang() const {
    std::ifstream in(_lang_file(), std::ios::binary);
    if (!in) return "pt";
    std::string content;
    // Asks for one byte more than the limit, so a file of 4097 bytes or more is recognised as too
    // large without being read whole.
    content.resize(MAX_LANG_FILE_BYTES + 1);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than the buffer sets eof and fail, which is normal here; only bad signals a
    // read error.
    if (in.bad() || content.size() > MAX_LANG_FILE_BYTES || !utf8::is_valid(content)) return "pt";
    const std::string_view code = utf8::strip(content);
    if (std::find(LANGS.begin(), LANGS.end(), code) == LANGS.end()) return "pt";
    return std::string(code);
}

void Launcher::_cycle_lang() {
    lang = std::string(next_lang(lang));
    ++_versions.language;
    // Written aside and moved into place, so a crash never leaves a truncated choice behind.
    try {
        platform::replace_file_contents(_lang_file(), lang);
    } catch (const std::system_error&) {
        // Not writable: the language still changes for this run.
    }
    // The label is drawn into the button's frames through t, so this has to follow the change of
    // lang; render alone would keep the old word.
    _rebuild_cta();
    render();
}

}  // namespace veyra
