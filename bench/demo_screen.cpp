/*
 * Builds one launcher filled with fixed feeds and seeded pictures, so that repeated runs draw the
 * same content. run_benchmarks_on_demo checks the flags and then calls demo(), whose constructor
 * prepares the client root, creates the launcher on the headless window, writes the feeds into its
 * state, adds the decoded thumbnails and draws a first frame. thumb_address links the two halves:
 * the feeds name a picture by that string and the constructor stores it under the same one. The
 * benchmarks share this single Demo, so one that changes the state has to put it back for the
 * next.
 */
#include "demo_screen.hpp"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "render/decode.hpp"
#include "render/draw.hpp"
#include "render/image.hpp"
#include "screen/community_thumbs.hpp"

namespace veyra::bench {

using json::Array;
using json::Object;
using json::Value;
using render::Image;

namespace {

constexpr int THUMB_W = 1280;
constexpr int THUMB_H = 720;

// A busy 1280 x 720 picture, as a video thumbnail is: a gradient under sixty random boxes and
// ellipses, with noise, so that neither the decoder nor the filters get an easy picture.
std::vector<unsigned char> thumbnail_jpeg(std::uint32_t seed) {
    // The picture depends on the order of the draws from this generator; adding or moving one
    // changes everything drawn after it.
    std::mt19937 rng(seed);
    // Gives 0 to n - 1; n must be positive.
    const auto any = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Image img(THUMB_W, THUMB_H);
    const auto base = static_cast<std::uint32_t>(rng());
    for (int y = 0; y < THUMB_H; ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < THUMB_W; ++x) {
            // Opaque pixel: red rises by one every 6 columns, green by one every 4 rows, blue
            // stays constant. The masks wrap each channel within its own byte: a red base of 250
            // at x = 60 gives 260, kept as 4, with no carry into alpha.
            row[x] = 0xFF000000U | ((((base >> 16) + static_cast<unsigned>(x) / 6) & 0xFF) << 16) |
                     ((((base >> 8) + static_cast<unsigned>(y) / 4) & 0xFF) << 8) | (base & 0xFF);
        }
    }
    img.mark_dirty();
    {
        // The inner scope ends the Draw before the noise loop writes to the rows directly.
        render::Draw d(img);
        for (int i = 0; i < 60; ++i) {
            const double x0 = any(THUMB_W);
            const double y0 = any(THUMB_H);
            // Braces evaluate their values left to right, which fixes the order of the random
            // draws; function-call parentheses would not. Sides are 20 to 499 wide and 20 to 299
            // high, so a shape can run past the right or bottom edge.
            const render::Box box{x0, y0, x0 + 20 + any(480), y0 + 20 + any(280)};
            const render::Rgba colour{static_cast<std::uint8_t>(any(256)), static_cast<std::uint8_t>(any(256)),
                                      static_cast<std::uint8_t>(any(256)), 255};
            if (i % 2 == 0) {
                d.rectangle(box, colour);
            } else {
                d.ellipse(box, colour);
            }
        }
    }
    // The mask flips only the low five bits of each colour, a change of at most 31, and leaves
    // alpha alone.
    for (int y = 0; y < THUMB_H; ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < THUMB_W; ++x)
            row[x] ^= rng() & 0x001F1F1FU;
    }
    img.mark_dirty();

    // The deleter releases the compressor on the throwing paths too.
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) throw std::runtime_error("TurboJPEG compressor unavailable");
    // With a null pointer and no flags, TurboJPEG allocates the output buffer itself, and it must
    // be released with tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(tj.get(), img.data(), THUMB_W, img.stride(), THUMB_H, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 88, 0);
    // Takes ownership before rc is checked, so a failed encoding cannot leak the buffer.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (rc != 0) throw std::runtime_error("JPEG encoding failed");
    return {owned.get(), owned.get() + size};
}

}  // namespace

// The Object parameter lets the feeds below write their members as plain braced pairs.
Value object(Object members) {
    return {std::move(members)};
}

// Only the first item carries the long ARTICLE and destaque; the others have one-sentence texts.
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

// The lancamento time lies decades ahead, so it does not pass between one run and the next.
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

// Used both as the thumb field of the feeds and as the key into _thumbs; the two must stay
// identical for a card to match its picture.
std::string thumb_address(int i) {
    return "http://127.0.0.1:9/thumb-" + std::to_string(i) + ".jpg";
}

// The items differ in their optional members: the second has no boost fields, and the third has no
// display either.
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
    // The bound must match the number of titles. For i = 5 this gives data 15/12, dur 13:35 and
    // thumbnail 8, the last one the constructor makes.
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

// mundos has to stay the first member, because the server list benchmark replaces it through
// feed[0]. The total is the sum of the worlds: 1287 + 934 + 0.
Object demo_online() {
    return {
        {"mundos", Value(Array{object({{"nome", "Aurora"}, {"tipo", "PvE"}, {"online", 1287}, {"up", true}}),
                               object({{"nome", "Brasa"}, {"tipo", "PvP"}, {"online", 934}, {"up", true}}),
                               object({{"nome", "Cinzas"}, {"tipo", "Hardcore"}, {"online", 0}, {"up", false}})})},
        {"total", 2221},
    };
}

Demo::Demo() {
    // The process id keeps benchmark programs running at the same time in separate folders.
    root = std::filesystem::temp_directory_path() / ("veyra2-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ::setenv("MERIDAX_CLIENT_ROOT", root.c_str(), 1);
    LauncherServices services;
    // Empty callbacks, so that tracking and opening a browser do nothing here.
    services.track = [](const std::string&, const std::string&) {};
    services.open_browser = [](const std::string&) {};
    launcher = std::make_unique<Launcher>(window, std::move(services));
    Launcher& l = *launcher;
    l.st.news = demo_news();
    l.st.destaques = demo_destaques();
    l.st.streams = demo_streams();
    l.st.youtube = demo_youtube();
    l.st.online = demo_online();
    l.st.status = "Baixando arquivos do cliente...";
    l.st.progress = 0.42;
    // Called once the feeds, status and progress are all in place, before the first frame.
    l._state_changed();
    // Nine pictures, three for streams and six for videos, with seeds 100 to 108 so that each
    // differs.
    for (int i = 0; i < 9; ++i) {
        const std::vector<unsigned char> jpeg = thumbnail_jpeg(100 + static_cast<std::uint32_t>(i));
        // Kept as a thumbnail thread keeps it: reduced to what the largest card can show.
        l._thumbs[thumb_address(i)] = std::make_shared<const Image>(screen::keep_for_cards(render::decode_image(jpeg)));
    }
    l.render();  // fonts, caches and taps are made once, as in the running launcher
}
Demo::~Demo() {
    // The launcher goes before its folder is deleted, and before the window, which as a member is
    // destroyed after this body.
    launcher.reset();
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do; a
    // folder that cannot be removed is left behind.
    std::filesystem::remove_all(root, ec);
}

void Demo::settle_article() {
    window.advance(0);  // the turn after the frame that opened the article asks for the layout
    // Does not wait at all when no layout has been asked for, so a frame showing the article must
    // be composed first.
    while (launcher->_article_asked && !launcher->_article_body_posted())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    window.advance(ARTICLE_POLL_MS);
}

Demo& demo() {
    // Built on the first call and destroyed at process exit, which removes the folder. If the
    // constructor throws, the next call tries again.
    static Demo d;
    return d;
}

int run_benchmarks_on_demo(int argc, char** argv, const char* program) {
    // Takes the flags it knows out of argv, so whatever remains is reported as unrecognized,
    // before any time is spent on the demo.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        (void)demo();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    // The return value does not reflect benchmarks that skip themselves with an error; those show
    // only in the report.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace veyra::bench
