// Chat in the game view: the typed line, sending it, comments on a replay,
// received lines with their emotes, and the chat history overlay.
#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/peer_log.h"
#include "base/random.h"
#include "client/app/display/graphics.h"
#include "client/audio/sound_sink.h"
#include "client/game/scene_main.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "protocol/message_records.h"

namespace {

constexpr int chatFont = 2;
constexpr std::uint8_t serverSender = 255;

struct Emote {
    const char* code;
    const char* phrase;
    int sound; // the laugh picks one of five from here
};

const Emote emotes[] = {
    {"/HF", "*Horse fucker*", 53},  {"/GOPF", "*Gopfertelli*", 54}, {"/HART", "*H\xe4rt*", 56},
    {"/SHIT", "*Shit*", 58},        {"/IMP", "*Impressive*", 34},   {"/NICE", "*Nice catch*", 41},
    {"/WOHO", "*Woohoo*", 61},      {"/HAHA", "*Haa haa*", 35},
};
constexpr int laughSound = 35;
constexpr int laughSounds = 5;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The emote whose code is the whole text, ASCII letters in any case.
const Emote* emoteOf(const std::string& text)
{
    for (const Emote& e : emotes) {
        if (text.size() != std::strlen(e.code))
            continue;
        if (std::equal(text.begin(), text.end(), e.code, [](char a, char b) { return upper(a) == b; }))
            return &e;
    }
    return nullptr;
}

} // namespace

void cSceneMain::type(const std::string& text)
{
    if (text.empty())
        return;
    if (!graphics().font(chatFont).isGlyph(static_cast<unsigned char>(text[0])))
        return;
    if (chatInput.size() + text.size() <= maxChatLength)
        chatInput += text;
}

void cSceneMain::sendChat(const std::string& text)
{
    send(msg::Kind::SendChat, msg::encode(msg::SendChat{text.substr(0, maxChatLength)}));
}

void cSceneMain::postComment()
{
    const std::string text = chatInput.substr(0, maxChatLength);
    chatInput.clear();
    onReciveChat(msg::encode(msg::Chat{serverSender, text}), net::ConnectionHandle());
}

void cSceneMain::onReciveChat(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    demo.recordPacket(msg::Kind::Chat, payload);
    if (payload.size() < 2)
        return;
    const std::uint8_t sender = payload[0];
    if (sender >= playerSlotCount && sender != serverSender)
        return;
    const std::size_t length = std::min({static_cast<std::size_t>(payload[1]), maxChatLength, payload.size() - 2});
    const std::string text(payload.begin() + 2, payload.begin() + 2 + static_cast<std::ptrdiff_t>(length));

    std::string line;
    if (sender == serverSender) {
        line = text;
        addMessage(line, 2);
    } else {
        line = "[" + game.players[sender].name + "] ";
        if (const Emote* emote = emoteOf(text)) {
            line += emote->phrase;
            const bool laugh = emote->sound == laughSound;
            sounds().play(laugh ? laughSound + static_cast<int>(base::random() % laughSounds) : emote->sound);
            addMessage(line, 3);
        } else {
            line += text;
            addMessage(line, 0);
        }
    }
    base::logPeerf(from.address(), "cSceneMain::onReciveChat - Player: %d, Text: %s\n", sender,
                   base::printable(line).c_str());
}

void cSceneMain::drawChatHistory()
{
    Graphics& g = graphics();
    GameFont& font = g.font(chatFont);
    font.setScale(0.3f, 0.3f);
    // The lines stack upward from the bottom; the plate lies under the rows
    // they take.
    int top = 668;
    for (auto line = chatHistory.rbegin(); line != chatHistory.rend() && top > -20; ++line)
        top -= font.wrappedHeight(line->text, 964, 648);
    drawHistoryPlate(top);
    g.fillGradient({0, 0, 1024, 668}, 0xC8124762, 0xC80083C6, 0x64000000, 0x64124762);
    g.fillGradient({0, 667, 1024, 672}, 0x96561478, 0x96561478, 0x96000000, 0x96000000);
    int y = 668;
    for (auto line = chatHistory.rbegin(); line != chatHistory.rend() && y > -20; ++line) {
        font.setColour(line->kind == 0 ? 0xC8E6C864 : line->kind == 1 ? 0xC8DC503C : 0xC8E6641E);
        y -= font.wrappedHeight(line->text, 964, 648);
        font.drawIn({30, y, 994, 668}, line->text);
    }
}

void cSceneMain::drawHistoryPlate(int top)
{
    if (top >= 668)
        return;
    // The plate's upper half fades in above the lines; its lower half, even,
    // stretches from the top line down to the bar under the last one.
    constexpr int plateTexture = 46, plateWidth = 1024, fade = 16;
    Graphics& g = graphics();
    g.drawPart(plateTexture, {0, 0, plateWidth, fade}, {0, top - fade, 1024, top});
    g.drawPart(plateTexture, {0, fade, plateWidth, 2 * fade}, {0, top, 1024, 672});
}
