// The floor the launcher's start-up is measured against: the least a program can do to put a
// window of the launcher's size on screen with SDL2 as the launcher uses it (software surface,
// X11 under Xvfb). It loads SDL, connects to the display, opens a 1000x668 window, fills it, and
// prints "startup first-frame <steady clock in ns>" once the frame has been handed over, in the
// launcher's own trace format, so bench/startup_bench.py reads both alike. Then it waits to be
// stopped.
#include <SDL.h>

#include <chrono>
#include <cstdio>

int main(int /*argc*/, char** /*argv*/) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1000, 668,
                                          SDL_WINDOW_BORDERLESS);
    if (window == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        std::fprintf(stderr, "SDL_GetWindowSurface: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x0b, 0x12, 0x1c));
    SDL_UpdateWindowSurface(window);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "startup first-frame %lld\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stderr);
    SDL_Event event;
    while (SDL_WaitEvent(&event) == 1) {
        if (event.type == SDL_QUIT) break;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
