// One frame of the launcher's screen with every zone filled: the feeds of a busy day in `st`
// (news with a long article, highlights, three live streams, six videos, three worlds), decoded
// thumbnails in `_thumbs`, and the committed background art. The launcher sits on a headless
// window and starts no workers, so only drawing is timed.
//
//   BM_Compose                 `_compose()`: every zone on the 2000 x 1336 surface, then the
//                              Lanczos reduction to 1000 x 668
//   BM_Render                  `render()`: the same, handed to the window
//   BM_ComposeWhileDownloading the frame the drain redraws during an update: the status line and
//                              the progress change every time
//   BM_ComposeArticleOpen      the frame with the long article open, as the wheel scrolls it
//   BM_ComposeServerListOpen   the frame with the server list open, over the usual status feed
//                              (/0), one whose first world has a 5 MB name (/1), one of 100,000
//                              worlds (/2), and the 13 first of those, all the window shows (/3):
//                              an outsized feed must cost what its visible part does
//
// frame_bench [Google Benchmark flags]; frame_vs_pillow.sh runs it beside the Pillow reference.
// Each benchmark reports the median (and mean, spread) of 21 repetitions.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "net/json_value.hpp"
#include "render/decode.hpp"
#include "render/draw.hpp"
#include "render/image.hpp"
#include "shell/launcher.hpp"
#include "ui/headless_window.hpp"

namespace {

using veyra::json::Array;
using veyra::json::Object;
using veyra::json::Value;
using veyra::render::Image;

constexpr int REPETITIONS = 21;
constexpr int THUMB_W = 1280;
constexpr int THUMB_H = 720;

// A busy 1280 x 720 picture, as a video thumbnail is: a gradient under sixty random boxes and
// ellipses, with noise, so that neither the decoder nor the filters get an easy picture.
std::vector<unsigned char> thumbnail_jpeg(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Image img(THUMB_W, THUMB_H);
    const auto base = static_cast<std::uint32_t>(rng());
    for (int y = 0; y < THUMB_H; ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < THUMB_W; ++x) {
            row[x] = 0xFF000000U | ((((base >> 16) + static_cast<unsigned>(x) / 6) & 0xFF) << 16) |
                     ((((base >> 8) + static_cast<unsigned>(y) / 4) & 0xFF) << 8) | (base & 0xFF);
        }
    }
    img.mark_dirty();
    {
        veyra::render::Draw d(img);
        for (int i = 0; i < 60; ++i) {
            const double x0 = any(THUMB_W);
            const double y0 = any(THUMB_H);
            const veyra::render::Box box{x0, y0, x0 + 20 + any(480), y0 + 20 + any(280)};
            const veyra::render::Rgba colour{static_cast<std::uint8_t>(any(256)), static_cast<std::uint8_t>(any(256)),
                                             static_cast<std::uint8_t>(any(256)), 255};
            if (i % 2 == 0) {
                d.rectangle(box, colour);
            } else {
                d.ellipse(box, colour);
            }
        }
    }
    for (int y = 0; y < THUMB_H; ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < THUMB_W; ++x)
            row[x] ^= rng() & 0x001F1F1FU;
    }
    img.mark_dirty();

    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) throw std::runtime_error("TurboJPEG compressor unavailable");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(tj.get(), img.data(), THUMB_W, img.stride(), THUMB_H, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 88, 0);
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (rc != 0) throw std::runtime_error("JPEG encoding failed");
    return {owned.get(), owned.get() + size};
}

Value object(Object members) {
    return {std::move(members)};
}

constexpr std::string_view ARTICLE =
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

Array demo_news() {
    return {
        object({{"tag", "update"},
                {"data", "14/12"},
                {"titulo", "Atualizacao 2.4: a Forja dos Ancestrais"},
                {"texto", ARTICLE},
                {"destaque", true}}),
        object({{"tag", "evento"},
                {"data", "12/12"},
                {"titulo", "Cerco de inverno: defenda a muralha norte"},
                {"texto", "Tres noites de cerco com recompensas dobradas para quem segurar o portao."}}),
        object({{"tag", "loja"},
                {"data", "10/12"},
                {"titulo", "Montarias da temporada chegaram a loja"},
                {"texto", "O lobo das neves e o cervo de prata ja estao disponiveis."}}),
        object({{"tag", "update"},
                {"data", "02/12"},
                {"titulo", "Manutencao programada dos servidores"},
                {"texto", "Os mundos ficam fora do ar por duas horas para a troca de equipamentos."}}),
    };
}

Array demo_destaques() {
    return {
        object({{"tag", "evento"},
                {"titulo", "Torneio das Cinzas: inscricoes abertas"},
                {"texto", "Equipes de cinco, chaves eliminatorias e premios para os tres primeiros."},
                {"lancamento", "2099-01-01T20:00:00-03:00"}}),
        object({{"tag", "update"}, {"titulo", "A Forja dos Ancestrais"}, {"texto", ARTICLE}}),
        object({{"tag", "loja"},
                {"titulo", "Pacote do Viajante"},
                {"texto", "Bolsas maiores e um mapa das rotas de comercio do continente."}}),
    };
}

std::string thumb_address(int i) {
    return "http://127.0.0.1:9/thumb-" + std::to_string(i) + ".jpg";
}

Array demo_streams() {
    return {
        object({{"login", "valdren_tv"},
                {"display", "Valdren TV"},
                {"title", "Cerco de inverno ao vivo com a guilda"},
                {"thumb", thumb_address(0)},
                {"viewers", 1834},
                {"boost", true},
                {"boost_mult", 3}}),
        object({{"login", "arqueira"},
                {"display", "Arqueira"},
                {"title", "Subindo ranking na arena, duelos ate cair"},
                {"thumb", thumb_address(1)},
                {"viewers", 612}}),
        object({{"login", "ferreiro"},
                {"title", "Forjando a primeira arma lendaria do servidor"},
                {"thumb", thumb_address(2)},
                {"viewers", 97}}),
    };
}

Array demo_youtube() {
    Array videos;
    const char* titles[] = {"Guia completo da Forja dos Ancestrais",     "Os melhores momentos do cerco de inverno",
                            "Como farmar minerio nas minas profundas",   "Montaria nova: vale a pena?",
                            "Ranking da arena explicado em dez minutos", "Historia de Valdren, parte 3"};
    for (int i = 0; i < 6; ++i) {
        videos.push_back(object({{"canal", i % 2 == 0 ? "Cronicas de Valdren" : "Guia do Aventureiro"},
                                 {"titulo", titles[i]},
                                 {"data", std::to_string(10 + i) + "/12"},
                                 {"dur", std::to_string(8 + i) + ":3" + std::to_string(i)},
                                 {"thumb", thumb_address(3 + i)},
                                 {"url", "http://127.0.0.1:9/video-" + std::to_string(i)}}));
    }
    return videos;
}

Object demo_online() {
    return {
        {"mundos", Value(Array{object({{"nome", "Aurora"}, {"tipo", "PvE"}, {"online", 1287}, {"up", true}}),
                               object({{"nome", "Brasa"}, {"tipo", "PvP"}, {"online", 934}, {"up", true}}),
                               object({{"nome", "Cinzas"}, {"tipo", "Hardcore"}, {"online", 0}, {"up", false}})})},
        {"total", 2221},
    };
}

// The launcher under test, built once; its client root is an empty temporary folder so that no
// file of the machine changes what it draws.
struct Demo {
    std::filesystem::path root;
    veyra::ui::HeadlessWindow window;
    std::unique_ptr<veyra::Launcher> launcher;

    Demo() {
        root = std::filesystem::temp_directory_path() / ("veyra2-frame-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ::setenv("MERIDAX_CLIENT_ROOT", root.c_str(), 1);
        veyra::LauncherServices services;
        services.track = [](const std::string&, const std::string&) {};
        services.open_browser = [](const std::string&) {};
        launcher = std::make_unique<veyra::Launcher>(window, std::move(services));
        veyra::Launcher& l = *launcher;
        l.st.news = demo_news();
        l.st.destaques = demo_destaques();
        l.st.streams = demo_streams();
        l.st.youtube = demo_youtube();
        l.st.online = demo_online();
        l.st.status = "Baixando arquivos do cliente...";
        l.st.progress = 0.42;
        for (int i = 0; i < 9; ++i) {
            const std::vector<unsigned char> jpeg = thumbnail_jpeg(100 + static_cast<std::uint32_t>(i));
            l._thumbs[thumb_address(i)] = std::make_shared<const Image>(veyra::render::decode_image(jpeg));
        }
        l.render();  // fonts, caches and taps are made once, as in the running launcher
    }
    ~Demo() {
        launcher.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;
};

Demo& demo() {
    static Demo d;
    return d;
}

bool ready(benchmark::State& state) {
    if (!demo().launcher->_fundo) {
        state.SkipWithError("no background art: the assets folder has no readable background.jpg");
        return false;
    }
    return true;
}

void BM_Compose(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    for (auto _ : state) {
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_Compose)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_Render(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    for (auto _ : state)
        l.render();
    benchmark::DoNotOptimize(demo().window.last_frame());
}
BENCHMARK(BM_Render)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ComposeWhileDownloading(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    int step = 0;
    for (auto _ : state) {
        ++step;
        l.st.progress = (step % 1000) / 1000.0;
        l.st.status = "Baixando " + std::to_string(step % 5000) + "/5000 arquivos - 24,3 MB/s - 1 min restante";
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
    l.st.status = "Baixando arquivos do cliente...";
    l.st.progress = 0.42;
}
BENCHMARK(BM_ComposeWhileDownloading)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ComposeArticleOpen(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    l.st.modal = veyra::Article{
        "Update", "14/12", "Atualizacao 2.4: a Forja dos Ancestrais", std::string(ARTICLE), std::nullopt, std::nullopt};
    int step = 0;
    for (auto _ : state) {
        l.st.modal->scroll = (step++ % 8) * 40;
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
    l.st.modal.reset();
}
BENCHMARK(BM_ComposeArticleOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

// The status feed of each BM_ComposeServerListOpen case.
Object server_list_feed(std::int64_t shape) {
    Object feed = demo_online();
    if (shape == 1) {
        Array worlds = *feed[0].value.if_array();
        worlds[0] = object({{"nome", std::string(5'000'000, 'A')}, {"tipo", "PvE"}, {"online", 1287}, {"up", true}});
        feed[0].value = std::move(worlds);
    } else if (shape >= 2) {
        const int count = shape == 2 ? 100'000 : 13;
        Array worlds;
        worlds.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            worlds.push_back(object({{"nome", "Mundo " + std::to_string(i)},
                                     {"tipo", i % 2 == 0 ? "PvE" : "PvP"},
                                     {"online", i % 700},
                                     {"up", i % 9 != 0}}));
        }
        feed[0].value = std::move(worlds);
    }
    return feed;
}

void BM_ComposeServerListOpen(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    // The feed arrives once, and the drain draws a frame for it (reading the feed then is a cost
    // of its arrival); every frame after it draws the same list.
    l.st.online = server_list_feed(state.range(0));
    l.st.dropdown = true;
    benchmark::DoNotOptimize(l._compose().data());
    for (auto _ : state) {
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
    l.st.dropdown = false;
    l.st.online = demo_online();
}
BENCHMARK(BM_ComposeServerListOpen)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        (void)demo();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
