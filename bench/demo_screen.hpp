// The launcher the benchmarks draw: a busy day's feeds in `st` (news with a long article,
// highlights, three live streams, six videos, three worlds), nine 1280 x 720 thumbnails in
// `_thumbs` decoded and kept as a thumbnail thread keeps them, and the committed background art.
// It sits on a headless window and starts no workers, so only the user-interface thread's work is
// timed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "shell/launcher.hpp"
#include "ui/headless_window.hpp"

namespace veyra::bench {

// A news article of a few paragraphs, as the feed carries them.
inline constexpr std::string_view ARTICLE =
    "A Forja dos Ancestrais abre as portas nesta semana. Depois de meses de trabalho, os ferreiros de "
    "Valdren voltam a aceitar encomendas, e com eles chegam armas e armaduras que nao se viam desde a "
    "queda da muralha norte.\n"
    "O que muda: cada peca forjada agora guarda a historia de quem a fez. Armas lendarias ganham um "
    "nome escolhido pelo ferreiro, e esse nome aparece para todos os jogadores que a virem em combate. "
    "As receitas antigas continuam valendo, mas as novas pedem minerio das minas profundas, onde os "
    "mortos-vivos voltaram a aparecer.\n"
    "Equilibrio: os escudos de torre perdem um pouco de defesa contra magia, e os arcos longos ganham "
    "alcance. Os duelos na arena passam a contar para o ranking da temporada, com recompensas novas no "
    "fim de cada mes.\n"
    "Correcoes: o travamento ao abrir o bau do cla, o mapa que sumia ao trocar de mundo, a fila do "
    "portal que prendia grupos de cinco, e textos cortados no menu de opcoes em telas pequenas.\n"
    "Agradecemos a todos que testaram a atualizacao no servidor de testes e mandaram relatorios. Nos "
    "vemos em Valdren!";

json::Value object(json::Object members);
json::Array demo_news();
json::Array demo_destaques();
json::Array demo_streams();
json::Array demo_youtube();
json::Object demo_online();
// The address of thumbnail i (0 to 8): 0 to 2 belong to the streams, 3 to 8 to the videos.
std::string thumb_address(int i);

// The launcher under test, built once; its client root is an empty temporary folder so that no
// file of the machine changes what it draws.
struct Demo {
    std::filesystem::path root;
    veyra::ui::HeadlessWindow window;
    std::unique_ptr<veyra::Launcher> launcher;

    Demo();
    ~Demo();

    // Whether the committed background art was read: without it the frame is not the real one.
    [[nodiscard]] bool has_art() const { return launcher->_fundo != nullptr; }
    // Waits until the body of the article asked for last has been laid out on its thread, and
    // lets the window take it in, as its next turns would.
    void settle_article();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;
};

// The one demo of the process, made on first use.
Demo& demo();

// A benchmark program's main: makes the demo before the first benchmark, so that a screen that
// cannot be made is one message from `program` and not every benchmark failing alike.
int run_benchmarks_on_demo(int argc, char** argv, const char* program);

}  // namespace veyra::bench
