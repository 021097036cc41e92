#!/usr/bin/env bash
# The real window with content from local feeds: news with a long article, highlights with a
# countdown, live streams and videos with thumbnails, and the world status. Two screenshots stay in
# the build tree to be looked at: the server list open over the hero, and an open article.
launcher=$1
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
shots=${VEYRA2_SCREENSHOT_DIR:-$PWD/screenshots}
mkdir -p "$shots" "$work/site/thumbs" "$work/client"
cleanup() {
  kill "${pid:-}" 2>/dev/null || true
  kill "${server:-}" 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
site="http://127.0.0.1:$port"
launch=$(date -u -d '+1 day +5 hours +30 minutes' +%Y-%m-%dT%H:%M:%SZ)

for i in 1 2 3 4 5 6 7 8 9; do
  convert -size 1280x720 "gradient:rgb($((20 * i)),60,$((200 - 15 * i)))-rgb(10,$((12 * i)),40)" \
    -fill 'rgba(255,255,255,0.25)' -draw "circle $((120 * i)),360 $((120 * i + 180)),360" "$work/site/thumbs/t$i.png"
done

paragraph="A temporada de inverno chega com novas masmorras, chefes lendarios e recompensas exclusivas para quem explorar as montanhas geladas do norte."
article="$paragraph\n\nTodos os jogadores recebem um bau de boas-vindas ao entrar durante a primeira semana.\n\n$paragraph $paragraph\n\nNotas da versao:\n- Novo mapa: Picos de Gelo\n- Ajustes de equilibrio nas classes\n- Correcoes no mercado\n\n$paragraph"
cat > "$work/site/noticias.php" <<JSON
{"noticias": [
 {"tag": "evento", "data": "14/12/2026", "titulo": "Temporada de Inverno: masmorras geladas e chefes lendarios", "texto": "$article"},
 {"tag": "loja", "data": "12/12/2026", "titulo": "Novos trajes de inverno na loja", "texto": "Trajes e montarias tematicas por tempo limitado."},
 {"tag": "update", "data": "10/12/2026", "titulo": "Atualizacao 2.4: melhorias de desempenho", "texto": "Carregamento de mapas mais rapido."},
 {"tag": "update", "data": "08/12/2026", "titulo": "Manutencao programada", "texto": "Os servidores ficam fora do ar por uma hora."}
]}
JSON
cat > "$work/site/destaques" <<JSON
[
 {"tag": "Evento", "titulo": "Temporada de Inverno", "texto": "Masmorras geladas, chefes lendarios e recompensas exclusivas.", "lancamento": "$launch", "data": "14/12/2026"},
 {"tag": "loja", "titulo": "Trajes de inverno", "texto": "Novos visuais por tempo limitado na loja do jogo, com montarias tematicas e efeitos de neve."},
 {"tag": "update", "titulo": "Atualizacao 2.4", "texto": "Mapas carregam mais rapido e o cliente usa menos memoria."}
]
JSON
cat > "$work/site/parceiros-live" <<JSON
[
 {"login": "aurora_gg", "display": "AuroraGG", "title": "Raid de inverno com a guilda", "viewers": 12840, "boost": true, "boost_mult": 3, "thumb": "$site/thumbs/t1.png"},
 {"login": "ferro", "display": "Ferro", "title": "Subindo de nivel no novo mapa", "viewers": 932, "thumb": "$site/thumbs/t2.png"},
 {"login": "lumi", "title": "PvP ranqueado", "viewers": 0, "thumb": "$site/thumbs/t3.png"}
]
JSON
cat > "$work/site/youtube" <<JSON
[
 {"canal": "Veyra 2 Oficial", "titulo": "Trailer da Temporada de Inverno", "data": "14/12/2026", "dur": "2:31", "thumb": "$site/thumbs/t4.png"},
 {"canal": "Veyra 2 Oficial", "titulo": "Guia dos chefes lendarios", "data": "12/12/2026", "dur": "18:04", "thumb": "$site/thumbs/t5.png"},
 {"canal": "Ferro", "titulo": "Melhores rotas de caca", "dur": "9:12", "thumb": "$site/thumbs/t6.png"},
 {"canal": "AuroraGG", "titulo": "Montando o grupo ideal", "dur": "25:40", "thumb": "$site/thumbs/t7.png"},
 {"canal": "Lumi", "titulo": "PvP: dicas para iniciantes", "dur": "12:00", "thumb": "$site/thumbs/t8.png"},
 {"canal": "Veyra 2 Oficial", "titulo": "Notas da atualizacao 2.4", "dur": "6:45", "thumb": "$site/thumbs/t9.png"}
]
JSON
cat > "$work/site/status" <<JSON
{"total": 4213, "mundos": [
 {"nome": "Aurora", "tipo": "PvE", "online": 2810, "up": true},
 {"nome": "Brasa", "tipo": "PvP", "online": 1403, "up": true},
 {"nome": "Cinza", "tipo": "Hardcore", "online": 0, "up": false}
]}
JSON

python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 & server=$!
wait_until "curl -sf $site/status >/dev/null" || fail "the feed server did not start"

export MERIDAX_CLIENT_ROOT=$work/client
export MERIDAX_NEWS_URL=$site/noticias.php MERIDAX_DESTAQUES_URL=$site/destaques
export MERIDAX_PARCEIROS_URL=$site/parceiros-live MERIDAX_YOUTUBE_URL=$site/youtube MERIDAX_ONLINE_URL=$site/status
start_xvfb

open_launcher || fail "no launcher window"
eval "$(xdotool getwindowgeometry --shell "$win")"
click() { xdotool mousemove "$((X + $1))" "$((Y + $2))" click 1; sleep 0.6; }

# The first frames can take a while on a loaded machine or in a sanitizer build; clicks wait for
# a drawn screen.
wait_until 'window_drawn "$win" "$shots/content_first.png"' 30 || fail "the window was never drawn"
sleep 2  # feeds and thumbnails arrive, the frame is redrawn
click 731 33  # the world pill opens the server list
import -window "$win" "$shots/content_server_list.png" || fail "no screenshot"
click 731 33  # closes it again
# The article dims the whole window: its top-left corner is darker than in the first shot.
dark() { convert "$1" -crop 300x60+20+400 -colorspace Gray -format '%[fx:int(mean*1000)]' info:; }
article_shown() {
  import -window "$win" "$shots/content_article.png" &&
    (( $(dark "$shots/content_article.png") < $(dark "$shots/content_server_list.png") ))
}
# The first news item opens the article; a click before the news has arrived (a slow machine, a
# sanitizer build) finds no item yet, so it is clicked again until the article shows.
for _ in $(seq 10); do
  click 800 150
  wait_until article_shown 2 && break
done
echo "screenshots: $shots/content_server_list.png $shots/content_article.png"

for shot in content_server_list content_article; do
  spread=$(convert "$shots/$shot.png" -colorspace Gray -format '%[fx:standard_deviation*1000]' info:)
  (( ${spread%.*} > 20 )) || fail "$shot looks blank (spread $spread)"
done
article_shown || fail "no article over the window"
echo "screen content: ok"
